#include "core/linked_list.h"

namespace kestrune {

void ListLinks::Unlink() {
    if (mpList) mpList->Unlink(this);
}

LinkedListBase::~LinkedListBase() {
    Clear();
    for (Cursor* cursor = mpInnermostCursor; cursor; cursor = cursor->mpOuter) cursor->mpList = nullptr;
}

void LinkedListBase::Clear() {
    while (mpHead) Unlink(mpHead);
}

void LinkedListBase::Link(ListLinks* before, ListLinks* links) {
    if (links == before) return;
    links->Unlink();

    links->mpList = this;
    links->mpNext = before;
    links->mpPrev = before ? before->mpPrev : mpTail;
    (links->mpPrev ? links->mpPrev->mpNext : mpHead) = links;
    (before ? before->mpPrev : mpTail) = links;
    ++mCount;
}

void LinkedListBase::Unlink(ListLinks* links) {
    if (!Holds(links)) return;
    for (Cursor* cursor = mpInnermostCursor; cursor; cursor = cursor->mpOuter) {
        if (cursor->mpVisited == links) cursor->mpVisited = links->mpPrev;
    }

    (links->mpPrev ? links->mpPrev->mpNext : mpHead) = links->mpNext;
    (links->mpNext ? links->mpNext->mpPrev : mpTail) = links->mpPrev;
    links->mpList = nullptr;
    links->mpPrev = links->mpNext = nullptr;
    --mCount;
}

LinkedListBase::Cursor::Cursor(const LinkedListBase& list) : mpList(&list), mpOuter(list.mpInnermostCursor) {
    list.mpInnermostCursor = this;
}

LinkedListBase::Cursor::~Cursor() {
    if (mpList) mpList->mpInnermostCursor = mpOuter;
}

ListLinks* LinkedListBase::Cursor::Advance() {
    if (!mpList) return nullptr;
    ListLinks* next = mpVisited ? mpVisited->mpNext : mpList->mpHead;
    if (next) mpVisited = next;
    return next;
}

}  // namespace kestrune
