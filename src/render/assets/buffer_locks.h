// Opens buffers for the length of one operation, and closes again those that it opened. Locks that only read
// count as no change, so that the renderer does not upload the buffers again and a coded buffer keeps its
// codes.

#pragma once

#include <vector>

#include "render/assets/vertex_buffer.h"

namespace kestrune {

class BufferLocks {
public:
    struct ReadOnly {};

    template <class... Buffers>
    explicit BufferLocks(Buffers*... buffers) {
        (Take(buffers), ...);
    }
    template <class... Buffers>
    explicit BufferLocks(ReadOnly, Buffers*... buffers) : mbReadOnly(true) {
        (Take(buffers), ...);
    }
    ~BufferLocks() {
        for (K3VertexBuffer* buffer : mVertexBuffers) buffer->Unlock();
        for (K3IndexBuffer* buffer : mIndexBuffers) buffer->Unlock();
    }
    BufferLocks(const BufferLocks&) = delete;
    BufferLocks& operator=(const BufferLocks&) = delete;

private:
    void Take(K3VertexBuffer* buffer) {
        if (buffer && !buffer->mbLocked && buffer->Lock(mbReadOnly)) mVertexBuffers.push_back(buffer);
    }
    void Take(K3IndexBuffer* buffer) {
        if (buffer && !buffer->mbLocked && buffer->Lock(mbReadOnly)) mIndexBuffers.push_back(buffer);
    }

    std::vector<K3VertexBuffer*> mVertexBuffers;
    std::vector<K3IndexBuffer*> mIndexBuffers;
    bool mbReadOnly = false;
};

}  // namespace kestrune
