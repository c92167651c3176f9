// The transform tree of the scene: every agent, bone and attachment point is a node with a placement relative
// to its parent and a cached world placement. Writers of a local placement invalidate; readers bring the
// world placement up to date lazily, parent first. A node keeps the objects attached to its agent.
//
// Ptr<Node> counts holders, and the last one deletes the node. A dying node leaves its parent and lets its
// children go, each keeping its place in the world. Tree links never form a cycle: an attachment that would
// make one changes nothing. For the main thread only.

#pragma once

#include <cstddef>
#include <cstdint>

#include "core/linked_list.h"
#include "core/math/transform.h"
#include "core/ptr.h"
#include "core/symbol.h"
#include "core/weak_ptr.h"
#include "meta/declare.h"
#include "meta/obj_owner.h"

namespace kestrune {

class Agent;

class Node : public ObjOwner, public ListNode<Node> {
public:
    // Bit of mFlags.
    static constexpr std::uint32_t kGlobalTransformValid = 0x1;

    // A new node, which the pointer holds.
    [[nodiscard]] static Ptr<Node> Create();

    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node() override;

    void ModifyRefCount(int delta);
    [[nodiscard]] int GetRefCount() const { return mRefCount; }
    [[nodiscard]] std::uint64_t GetCreationOrder() const { return mCreationOrder; }

    // Placement
    void SetLocalPosition(const Vector3& position);
    void SetLocalRotation(const Quaternion& rotation);
    void SetLocalTransform(const Transform& local) {
        mLocalTransform = local;
        Invalidate();
    }
    // Places the node so that its world placement becomes this one.
    void SetGlobalTransform(const Transform& world);
    void SetWorldPosition(const Vector3& position);
    void SetWorldRotation(const Quaternion& rotation);
    // Clears the valid bit here and below, stopping at nodes whose bit is already clear.
    void Invalidate() {
        if (mFlags & kGlobalTransformValid) InvalidateBranch();
    }
    // Brought up to date first.
    [[nodiscard]] const Transform& GetGlobalTransform() {
        if (!(mFlags & kGlobalTransformValid)) ComputeGlobalTransform();
        return mGlobalTransform;
    }
    // Recomputes whatever the valid bit says.
    void UpdateGlobalTransform();
    // The same for a node whose local placement was just set to this one, which is taken as given rather than
    // read back from the stores that wrote it: a read across two such stores makes the processor wait.
    void UpdateGlobalTransform(const Transform& local) {
        if (mpParent && !(mpParent->mFlags & kGlobalTransformValid)) UpdateAncestors();
        mGlobalTransform = mpParent ? mpParent->mGlobalTransform * local : local;
        mFlags |= kGlobalTransformValid;
    }
    // Turns the local +Z axis toward a world position, without roll.
    void LookAt(const Vector3& target);

    // The tree. With keepInPlace the node stays where it is in the world.
    // Nothing for a null parent, the node itself or one of its descendants.
    void AttachTo(Node* parent, bool keepInPlace);
    void DetachFromParent(bool keepInPlace);
    // Whether the node is this one or lies below it.
    [[nodiscard]] bool IsInSubtree(const Node* node) const;
    // The pre-order walk over first-child and next-sibling links from here: it also covers the later
    // siblings of this node and everything below them.
    [[nodiscard]] Node* FindByName(Symbol name);
    [[nodiscard]] bool ContainsInBranch(const Node* node) const;

    [[nodiscard]] Agent* GetAgent() const;
    void SetAgent(Agent* agent);

    [[nodiscard]] Node* GetParent() const { return mpParent; }
    [[nodiscard]] Node* GetFirstChild() const { return mpFirstChild; }
    [[nodiscard]] Node* GetNextSibling() const { return mpNextSibling; }
    [[nodiscard]] Node* GetPrevSibling() const { return mpPrevSibling; }

    Symbol mName;
    std::uint32_t mFlags = 0;
    Transform mLocalTransform;
    Transform mGlobalTransform;

private:
    friend class NodePool;

    Node();
    // Nodes live in the node pool's blocks, side by side in the order of their making.
    static void* operator new(std::size_t size);
    static void operator delete(void* node);

    void Unlink();
    void InvalidateBranch();
    // Brings this node's world placement up to date, and first those of its ancestors that are out of date.
    void ComputeGlobalTransform();
    void UpdateAncestors();

    int mRefCount = 0;
    std::uint64_t mCreationOrder;
    WeakPtr<Agent> mpAgent;
    Node* mpParent = nullptr;
    Node* mpFirstChild = nullptr;
    Node* mpPrevSibling = nullptr;
    Node* mpNextSibling = nullptr;
};

KESTRUNE_REFLECT_OPAQUE(class, Node);

// The count of live nodes, which grows as far as memory goes, and a way to end them all at shutdown.
class NodePool {
public:
    [[nodiscard]] static int GetLiveCount();
    [[nodiscard]] static int GetPeak();
    // Deletes the attached objects of every live node first, and then the nodes. Answers how many there were.
    static int DestroyAll();
};

}  // namespace kestrune
