#pragma once

#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>

#include "meta/containers/container_interface.h"
#include "meta/object_gone.h"

namespace kestrune {

// A growable array without the reflective interface. Growing moves the elements, so their addresses don't
// last: whoever holds them hears of the elements that go or move (meta/object_gone.h).
template <class T>
class DArray {
public:
    using value_type = T;

    DArray() = default;
    DArray(std::initializer_list<T> values) : mElements(values.begin(), values.end()) {}

    [[nodiscard]] int GetSize() const { return static_cast<int>(mElements.size()); }
    [[nodiscard]] int GetCapacity() const { return static_cast<int>(mElements.capacity()); }
    [[nodiscard]] bool IsEmpty() const { return mElements.empty(); }
    [[nodiscard]] bool IsValidIndex(int index) const { return index >= 0 && index < GetSize(); }

    T& operator[](int index) { return mElements[index]; }
    const T& operator[](int index) const { return mElements[index]; }

    [[nodiscard]] T* begin() { return reinterpret_cast<T*>(mElements.data()); }
    [[nodiscard]] T* end() { return begin() + mElements.size(); }
    [[nodiscard]] const T* begin() const { return reinterpret_cast<const T*>(mElements.data()); }
    [[nodiscard]] const T* end() const { return begin() + mElements.size(); }

    void GrowCapacity(int extra) {
        if (extra > 0) LetGoFrom(0);
        mElements.reserve(std::max(GetCapacity() + extra, 0));
    }

    T& Append() {
        MakeRoom();
        return mElements.emplace_back();
    }
    T& Append(T value) {
        MakeRoom();
        return mElements.emplace_back(std::move(value));
    }

    // An index out of range means the nearer end.
    T& Insert(int index, T value) {
        MakeRoom();
        index = std::clamp(index, 0, GetSize());
        LetGoFrom(index);
        return *mElements.emplace(mElements.begin() + index, std::move(value));
    }

    // An index beyond the end removes the last element; a negative one, nothing.
    void RemoveElement(int index) {
        if (index < 0 || IsEmpty()) return;
        index = std::min(index, GetSize() - 1);
        LetGoFrom(index);
        mElements.erase(mElements.begin() + index);
    }

    // The predicate sees each element once, in order.
    template <class Predicate>
    void RemoveIf(Predicate predicate) {
        LetGoFrom(0);
        std::erase_if(mElements, predicate);
    }

    void Resize(int count) {
        count = std::max(count, 0);
        LetGoFrom(count > GetCapacity() ? 0 : count);
        mElements.resize(count);
    }
    void ClearElements() {
        LetGoFrom(0);
        mElements.clear();
    }

protected:
    // The elements from the index on go or move.
    void LetGoFrom(int index) const {
        if (index < GetSize() && Meta::AreElementsHeld())
            Meta::ReportElementsGone(begin() + index,
                                     static_cast<std::size_t>(GetSize() - index) * sizeof(T));
    }

private:
    // Keeps std::vector from packing bits, which would have no addresses.
    struct Bool {
        Bool(bool value = false) : mValue(value) {}
        operator bool&() { return mValue; }
        operator const bool&() const { return mValue; }

        bool mValue;
    };

    void MakeRoom() {
        if (GetSize() == GetCapacity()) GrowCapacity(std::max(GetCapacity(), 4));
    }

    std::vector<std::conditional_t<std::is_same_v<T, bool>, Bool, T>> mElements;
};

// The array of most stored members.
template <class T>
class DCArray final : public ContainerInterface, public DArray<T> {
public:
    using DArray<T>::DArray;
    DCArray() = default;
    DCArray(const DCArray&) = default;
    DCArray(DCArray&&) noexcept = default;
    DCArray& operator=(const DCArray& other) {
        if (this != &other) this->LetGoFrom(0);
        DArray<T>::operator=(other);
        return *this;
    }
    DCArray& operator=(DCArray&& other) noexcept {
        if (this != &other) this->LetGoFrom(0);
        DArray<T>::operator=(std::move(other));
        return *this;
    }
    // Defined below the class, so that a type may hold an array of itself: the elements are destroyed only
    // where the type is complete.
    ~DCArray() override;

    [[nodiscard]] int GetSize() const override { return DArray<T>::GetSize(); }
    void Resize(int count) override { DArray<T>::Resize(count); }
    void ClearElements() override { DArray<T>::ClearElements(); }
    void RemoveElement(int index) override { DArray<T>::RemoveElement(index); }

    [[nodiscard]] const MetaClassDescription& GetContainerDataClassDescription() const override {
        return FindTypeOrBlank<T>();
    }
    [[nodiscard]] void* GetElement(int index) override {
        return this->IsValidIndex(index) ? &(*this)[index] : nullptr;
    }
    void AddElement(int index, const void*, const void* value) override {
        this->Insert(index, CopyOrDefault<T>(value));
    }
    void SetElement(int index, const void*, const void* value) override {
        if (this->IsValidIndex(index)) (*this)[index] = CopyOrDefault<T>(value);
    }
};

template <class T>
DCArray<T>::~DCArray() {
    this->LetGoFrom(0);
}

// Exactly N elements, stored without a count.
template <class T, int N>
struct SArray : std::array<T, N> {
    constexpr SArray() : std::array<T, N>{} {}
    constexpr SArray(const std::array<T, N>& values) : std::array<T, N>(values) {}
};

}  // namespace kestrune
