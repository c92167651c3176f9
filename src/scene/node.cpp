#include "scene/node.h"

#include <cmath>
#include <vector>

#include "core/memory/pool.h"
#include "scene/agent.h"

namespace kestrune {
namespace {

struct PoolState {
    GPool<Node, 4096, 4096> mUnits;
    LinkedList<Node> mLive;
    int mPeak = 0;
    std::uint64_t mCreated = 0;
};

PoolState& GetPool() {
    static PoolState pool;
    return pool;
}

}  // namespace

void* Node::operator new(std::size_t) {
    return GetPool().mUnits.Alloc();
}

void Node::operator delete(void* node) {
    GetPool().mUnits.Free(node);
}

Ptr<Node> Node::Create() {
    return Ptr<Node>(new Node);
}

Node::Node() : mCreationOrder(++GetPool().mCreated) {
    PoolState& pool = GetPool();
    pool.mLive.PushBack(this);
    pool.mPeak = std::max(pool.mPeak, pool.mLive.GetSize());
}

Node::~Node() {
    Unlink();
    DeleteObjects();
    // An object's destructor may have attached something.
    Unlink();
}

void Node::Unlink() {
    while (mpFirstChild) mpFirstChild->DetachFromParent(true);
    DetachFromParent(true);
}

Agent* Node::GetAgent() const {
    return mpAgent.Get();
}

void Node::SetAgent(Agent* agent) {
    mpAgent = agent;
}

void Node::ModifyRefCount(int delta) {
    mRefCount += delta;
    if (mRefCount == 0) delete this;
}

void Node::SetLocalPosition(const Vector3& position) {
    mLocalTransform.mTrans = position;
    Invalidate();
}

void Node::SetLocalRotation(const Quaternion& rotation) {
    mLocalTransform.mRot = rotation;
    Invalidate();
}

void Node::SetGlobalTransform(const Transform& world) {
    if (!mpParent) {
        SetLocalPosition(world.mTrans);
        SetLocalRotation(world.mRot);
        return;
    }
    const Transform parent = mpParent->GetGlobalTransform();
    SetLocalPosition(parent.ToLocal(world.mTrans));
    SetLocalRotation(parent.mRot.Conjugate() * world.mRot);
}

void Node::SetWorldPosition(const Vector3& position) {
    SetLocalPosition(mpParent ? mpParent->GetGlobalTransform().ToLocal(position) : position);
}

void Node::SetWorldRotation(const Quaternion& rotation) {
    SetLocalRotation(mpParent ? mpParent->GetGlobalTransform().mRot.Conjugate() * rotation : rotation);
}

// The walks below and up follow the tree's own links rather than make a call for each level: a chain of
// nodes, as a skeleton's bones or attached agents may make, can be deeper than the stack.

void Node::InvalidateBranch() {
    mFlags &= ~kGlobalTransformValid;
    // Depth first; a node whose bit is already clear is not entered.
    Node* node = mpFirstChild;
    while (node) {
        if (node->mFlags & kGlobalTransformValid) {
            node->mFlags &= ~kGlobalTransformValid;
            if (node->mpFirstChild) {
                node = node->mpFirstChild;
                continue;
            }
        }
        // On to the next sibling of the node or of its nearest ancestor below this one that has one.
        while (node->mpParent != this && !node->mpNextSibling) node = node->mpParent;
        node = node->mpNextSibling;
    }
}

void Node::ComputeGlobalTransform() {
    if (mpParent && !(mpParent->mFlags & kGlobalTransformValid)) UpdateAncestors();
    mGlobalTransform = mpParent ? mpParent->mGlobalTransform * mLocalTransform : mLocalTransform;
    mFlags |= kGlobalTransformValid;
}

void Node::UpdateAncestors() {
    // The ancestors out of date, listed up to the first that is not, then worked out from the highest down.
    // Nothing that they call can come back here, so one list serves.
    static std::vector<Node*> pending;
    for (Node* node = mpParent; node && !(node->mFlags & kGlobalTransformValid); node = node->mpParent)
        pending.push_back(node);
    for (; !pending.empty(); pending.pop_back()) {
        Node& node = *pending.back();
        node.mGlobalTransform =
            node.mpParent ? node.mpParent->mGlobalTransform * node.mLocalTransform : node.mLocalTransform;
        node.mFlags |= kGlobalTransformValid;
    }
}

void Node::UpdateGlobalTransform() {
    ComputeGlobalTransform();
}

void Node::LookAt(const Vector3& target) {
    Vector3 local = target;
    if (mpParent) local = mpParent->GetGlobalTransform().ToLocal(target);
    Vector3 direction = local - mLocalTransform.mTrans;
    const float length = direction.LengthOfAny();
    if (length >= 1e-20f) direction = direction * (1.0f / length);
    Quaternion rotation;
    rotation.SetFromDirection(direction);
    SetLocalRotation(rotation);
}

bool Node::IsInSubtree(const Node* node) const {
    for (; node; node = node->mpParent) {
        if (node == this) return true;
    }
    return false;
}

void Node::AttachTo(Node* parent, bool keepInPlace) {
    if (!parent || IsInSubtree(parent)) return;
    DetachFromParent(keepInPlace);
    const Transform world = keepInPlace ? GetGlobalTransform() : Transform();
    mpParent = parent;
    mpNextSibling = parent->mpFirstChild;
    if (mpNextSibling) mpNextSibling->mpPrevSibling = this;
    parent->mpFirstChild = this;
    mFlags |= kGlobalTransformValid;
    Invalidate();
    if (keepInPlace) SetGlobalTransform(world);
}

void Node::DetachFromParent(bool keepInPlace) {
    if (!mpParent) return;
    const Transform world = keepInPlace ? GetGlobalTransform() : Transform();
    if (mpPrevSibling) {
        mpPrevSibling->mpNextSibling = mpNextSibling;
    } else {
        mpParent->mpFirstChild = mpNextSibling;
    }
    if (mpNextSibling) mpNextSibling->mpPrevSibling = mpPrevSibling;
    mpPrevSibling = mpNextSibling = nullptr;
    mpParent = nullptr;
    mFlags |= kGlobalTransformValid;
    Invalidate();
    if (keepInPlace) SetGlobalTransform(world);
}

Node* Node::FindByName(Symbol name) {
    // An explicit stack: a long sibling chain must not exhaust the thread's.
    std::vector<Node*> pending{this};
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        if (node->mName == name) return node;
        if (node->mpNextSibling) pending.push_back(node->mpNextSibling);
        if (node->mpFirstChild) pending.push_back(node->mpFirstChild);
    }
    return nullptr;
}

bool Node::ContainsInBranch(const Node* target) const {
    std::vector<const Node*> pending{this};
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        if (node == target) return true;
        if (node->mpNextSibling) pending.push_back(node->mpNextSibling);
        if (node->mpFirstChild) pending.push_back(node->mpFirstChild);
    }
    return false;
}

int NodePool::GetLiveCount() {
    return GetPool().mLive.GetSize();
}

int NodePool::GetPeak() {
    return GetPool().mPeak;
}

int NodePool::DestroyAll() {
    PoolState& pool = GetPool();
    const int count = pool.mLive.GetSize();
    pool.mLive.ForEach([](Node& node) { node.DeleteObjects(); });
    while (Node* node = pool.mLive.GetHead()) {
        pool.mLive.Remove(node);
        node->mRefCount = 0;
        delete node;
    }
    return count;
}

}  // namespace kestrune
