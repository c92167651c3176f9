#include <gmock/gmock.h>

#include <numbers>

#include "scene/node.h"
#include "support/math_matchers.h"

namespace kestrune {
namespace {

const Quaternion kQuarterTurnAboutZ =
    Quaternion::FromAxisAngle({0.0f, 0.0f, 1.0f}, std::numbers::pi_v<float> / 2);

struct Tree {
    Tree() {
        parent->SetLocalPosition({1.0f, 0.0f, 0.0f});
        parent->SetLocalRotation(kQuarterTurnAboutZ);
    }
    Ptr<Node> parent = Node::Create();
    Ptr<Node> child = Node::Create();
};

TEST(NodeTest, ComposesWithTheParentAndKeepsTheWorldPlacementWhenAskedTo) {
    Tree tree;
    tree.child->SetLocalPosition({1.0f, 0.0f, 0.0f});
    tree.child->AttachTo(tree.parent, false);
    EXPECT_THAT(tree.child->GetGlobalTransform().mTrans, IsNear({1.0f, 1.0f, 0.0f}));

    tree.child->DetachFromParent(true);
    EXPECT_THAT(tree.child->GetGlobalTransform().mTrans, IsNear({1.0f, 1.0f, 0.0f}));
    tree.child->AttachTo(tree.parent, true);
    EXPECT_THAT(tree.child->GetGlobalTransform().mTrans, IsNear({1.0f, 1.0f, 0.0f}));
    EXPECT_THAT(tree.child->mLocalTransform.mTrans, IsNear({1.0f, 0.0f, 0.0f}));

    // Moving the parent moves the child, through the invalidation of the subtree.
    tree.parent->SetLocalPosition({2.0f, 0.0f, 0.0f});
    EXPECT_THAT(tree.child->GetGlobalTransform().mTrans, IsNear({2.0f, 1.0f, 0.0f}));
}

TEST(NodeTest, ListsChildrenNewestFirstAndRefusesCycles) {
    Ptr<Node> parent = Node::Create(), a = Node::Create(), b = Node::Create(), c = Node::Create();
    for (Node* child : {a.Get(), b.Get(), c.Get()}) child->AttachTo(parent, false);
    EXPECT_EQ(parent->GetFirstChild(), c.Get());
    EXPECT_EQ(c->GetNextSibling(), b.Get());
    EXPECT_EQ(b->GetNextSibling(), a.Get());

    b->DetachFromParent(false);
    EXPECT_EQ(c->GetNextSibling(), a.Get());
    EXPECT_EQ(a->GetPrevSibling(), c.Get());

    // Onto itself or a descendant: nothing changes.
    parent->AttachTo(a, false);
    parent->AttachTo(parent, false);
    EXPECT_EQ(parent->GetParent(), nullptr);
    EXPECT_EQ(a->GetParent(), parent.Get());
}

TEST(NodeTest, ADyingNodeLetsGoOfItsChildrenInPlace) {
    Tree tree;
    tree.child->SetLocalPosition({1.0f, 0.0f, 0.0f});
    tree.child->AttachTo(tree.parent, false);
    tree.parent = nullptr;
    EXPECT_EQ(tree.child->GetParent(), nullptr);
    EXPECT_THAT(tree.child->GetGlobalTransform().mTrans, IsNear({1.0f, 1.0f, 0.0f}));
}

TEST(NodeTest, FindsByNameAlongTheBranchAndPastThePoolSize) {
    Ptr<Node> root = Node::Create(), first = Node::Create(), second = Node::Create(), leaf = Node::Create();
    first->AttachTo(root, false);
    second->AttachTo(root, false);
    leaf->AttachTo(first, false);
    leaf->mName = Symbol("leaf");
    // second is the first child; the walk from it covers its later sibling.
    EXPECT_EQ(second->FindByName(Symbol("LEAF")), leaf.Get());
    EXPECT_EQ(leaf->FindByName(Symbol("other")), nullptr);

    std::vector<Ptr<Node>> many(5000);
    for (Ptr<Node>& node : many) node = Node::Create();
    EXPECT_GE(NodePool::GetLiveCount(), 5004);
}

// A chain deeper than the stack, as a skeleton file's bones or attached agents may make, is placed,
// invalidated and placed again, below a branch whose other side keeps its placement.
TEST(NodeTest, AChainDeeperThanTheStackIsPlacedAndInvalidated) {
    std::vector<Ptr<Node>> chain(300000);
    for (Ptr<Node>& node : chain) node = Node::Create();
    // Attached from the foot up, so that each attach finds a short line of parents above it.
    for (std::size_t i = chain.size(); i-- > 1;) chain[i]->AttachTo(chain[i - 1], false);
    Ptr<Node> side = Node::Create();
    side->AttachTo(chain[0], false);
    for (const float x : {1.0f, 2.0f}) {
        chain[0]->SetLocalPosition({x, 0.0f, 0.0f});
        EXPECT_EQ(chain.back()->GetGlobalTransform().mTrans.x, x);
        EXPECT_EQ(chain[chain.size() / 2]->GetGlobalTransform().mTrans.x, x);
    }
    EXPECT_EQ(side->GetGlobalTransform().mTrans.x, 2.0f);
    chain[0]->SetLocalPosition({3.0f, 0.0f, 0.0f});
    chain.back()->UpdateGlobalTransform();
    EXPECT_EQ(chain.back()->GetGlobalTransform().mTrans.x, 3.0f);
    EXPECT_EQ(side->GetGlobalTransform().mTrans.x, 3.0f);
}

TEST(NodeTest, LookAtTurnsPlusZTowardTheTarget) {
    Ptr<Node> node = Node::Create();
    node->LookAt({0.0f, 0.0f, 5.0f});
    EXPECT_EQ(node->mLocalTransform.mRot, Quaternion());
    node->LookAt({3.0f, 0.0f, 0.0f});
    EXPECT_THAT(node->mLocalTransform.mRot * Vector3::kUnitZ, IsNear(Vector3::kUnitX));
}

}  // namespace
}  // namespace kestrune
