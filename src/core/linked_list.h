// Intrusive lists: the links live in the elements, so a list allocates nothing and owns nothing. An element
// leaves its list when it is destroyed, and ForEach survives whatever its visitor does to the list.

#pragma once

#include <cstddef>
#include <iterator>

namespace kestrune {

class LinkedListBase;

class ListLinks {
public:
    constexpr ListLinks() = default;
    ~ListLinks() { Unlink(); }

    // Membership is not part of a value: a copy is on no list, and assignment leaves the target where it is.
    ListLinks(const ListLinks&) {}
    ListLinks& operator=(const ListLinks&) { return *this; }

private:
    friend LinkedListBase;

    void Unlink();

    LinkedListBase* mpList = nullptr;
    ListLinks* mpPrev = nullptr;
    ListLinks* mpNext = nullptr;
};

// The base class of an element. N tells the links apart when one object is on several lists.
template <class T, int N = 0>
class ListNode : public ListLinks {};

// What all lists have in common, without the element type.
class LinkedListBase {
public:
    constexpr LinkedListBase() = default;
    ~LinkedListBase();

    // Elements cannot be shared: a copy is empty, and assignment changes nothing.
    LinkedListBase(const LinkedListBase&) {}
    LinkedListBase& operator=(const LinkedListBase&) { return *this; }

    [[nodiscard]] int GetSize() const { return mCount; }
    [[nodiscard]] bool IsEmpty() const { return mCount == 0; }

    // Unlinks every element.
    void Clear();

protected:
    // A walk in progress, which the list keeps valid.
    class Cursor {
    public:
        explicit Cursor(const LinkedListBase& list);
        ~Cursor();
        Cursor(const Cursor&) = delete;

        // Null at the end, and once the list is gone.
        ListLinks* Advance();

    private:
        friend LinkedListBase;

        const LinkedListBase* mpList;
        Cursor* mpOuter;
        ListLinks* mpVisited = nullptr;  // Null before the head.
    };

    void Link(ListLinks* before, ListLinks* links);
    void Unlink(ListLinks* links);

    [[nodiscard]] bool Holds(const ListLinks* links) const { return links && links->mpList == this; }
    [[nodiscard]] static ListLinks* Next(const ListLinks* links) { return links->mpNext; }
    [[nodiscard]] static ListLinks* Prev(const ListLinks* links) { return links->mpPrev; }

    ListLinks* mpHead = nullptr;
    ListLinks* mpTail = nullptr;

private:
    friend ListLinks;

    int mCount = 0;
    mutable Cursor* mpInnermostCursor = nullptr;
};

template <class T, int N = 0>
class LinkedList : public LinkedListBase {
public:
    // For walks that leave the list as it is.
    class Iterator {
    public:
        using value_type = T;
        using difference_type = std::ptrdiff_t;

        explicit Iterator(ListLinks* links = nullptr) : mpLinks(links) {}

        T& operator*() const { return *ToElement(mpLinks); }
        T* operator->() const { return ToElement(mpLinks); }
        Iterator& operator++() { return *this = Iterator(Next(mpLinks)); }
        Iterator operator++(int) {
            const Iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const Iterator&) const = default;

    private:
        ListLinks* mpLinks;
    };

    [[nodiscard]] Iterator begin() const { return Iterator(mpHead); }
    [[nodiscard]] Iterator end() const { return Iterator(); }

    [[nodiscard]] T* GetHead() const { return ToElement(mpHead); }
    [[nodiscard]] T* GetTail() const { return ToElement(mpTail); }
    [[nodiscard]] static T* GetNext(T* element) { return ToElement(Next(ToLinks(element))); }
    [[nodiscard]] static T* GetPrev(T* element) { return ToElement(Prev(ToLinks(element))); }
    [[nodiscard]] bool Contains(const T* element) const { return Holds(static_cast<const Node*>(element)); }

    // An element that is on a list already is moved. A null position means the end.
    void Insert(T* before, T* element) { Link(ToLinks(before), ToLinks(element)); }
    void PushFront(T* element) { Link(mpHead, ToLinks(element)); }
    void PushBack(T* element) { Link(nullptr, ToLinks(element)); }

    // Does nothing for an element that is not on this list.
    void Remove(T* element) { Unlink(ToLinks(element)); }

    // Null when the list is empty.
    T* PopFront() { return Take(GetHead()); }
    T* PopBack() { return Take(GetTail()); }

    // For a list whose holder owns the elements. Deletes them first to last.
    void DeleteAll() {
        while (T* element = PopFront()) delete element;
    }

    // The visitor may add, remove or destroy any element, and destroy the list. Elements that it adds behind
    // the current one are visited too.
    template <class Visitor>
    void ForEach(Visitor visit) const {
        Cursor cursor(*this);
        while (ListLinks* links = cursor.Advance()) visit(*ToElement(links));
    }

private:
    using Node = ListNode<T, N>;

    static ListLinks* ToLinks(T* element) { return static_cast<Node*>(element); }
    static T* ToElement(ListLinks* links) { return static_cast<T*>(static_cast<Node*>(links)); }

    T* Take(T* element) {
        Remove(element);
        return element;
    }
};

}  // namespace kestrune
