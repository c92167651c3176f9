// A visitor looks at every context of a run once, just before it does its work: the dialog instance and each
// node instance. A context hands itself to the operation of its own kind; by default the kind operations
// pass the node instance on to VisitNodeInstance. Visitors are made by the one factory object of their class.

#pragma once

#include <memory>

#include "dlg/dlg_node.h"
#include "props/property_set.h"

namespace kestrune {

class DlgInstance;
class DlgNodeInstance;
class DlgNodeInstanceChoices;
class DlgNodeInstanceChooser;
class DlgNodeInstanceChore;
class DlgNodeInstanceExchange;
class DlgNodeInstanceExit;
class DlgNodeInstanceJump;
class DlgNodeInstanceLogic;
class DlgNodeInstanceScript;
class DlgNodeInstanceSequencer;
class DlgNodeInstanceStart;
class DlgNodeInstanceText;
class DlgNodeInstanceWait;

class DlgContextVisitor {
public:
    DlgContextVisitor() = default;
    DlgContextVisitor(const DlgContextVisitor&) = delete;
    DlgContextVisitor& operator=(const DlgContextVisitor&) = delete;
    virtual ~DlgContextVisitor() = default;

    virtual void VisitInstance(DlgInstance&) {}
    virtual void VisitChoices(DlgNodeInstanceChoices& instance);
    virtual void VisitChooser(DlgNodeInstanceChooser& instance);
    virtual void VisitChore(DlgNodeInstanceChore& instance);
    virtual void VisitExchange(DlgNodeInstanceExchange& instance);
    virtual void VisitExit(DlgNodeInstanceExit& instance);
    virtual void VisitJump(DlgNodeInstanceJump& instance);
    virtual void VisitLogic(DlgNodeInstanceLogic& instance);
    virtual void VisitScript(DlgNodeInstanceScript& instance);
    virtual void VisitSequencer(DlgNodeInstanceSequencer& instance);
    virtual void VisitStart(DlgNodeInstanceStart& instance);
    virtual void VisitWait(DlgNodeInstanceWait& instance);
    virtual void VisitText(DlgNodeInstanceText& instance);
    virtual void VisitNodeInstance(DlgNodeInstance&) {}

    int mVisitCount = 0;
};

// Records the last visited node that meets the criteria and asks its instance to stop; a dry run with this
// visitor ends at the first such node whose kind honours stop requests.
class DlgVisitorNodeFinderCrit final : public DlgContextVisitor {
public:
    void VisitInstance(DlgInstance&) override { ++mVisitCount; }
    void VisitNodeInstance(DlgNodeInstance& instance) override;
    [[nodiscard]] DlgObjID GetFoundID() const { return mFoundID; }

    DlgNodeCriteria mCriteria;

private:
    DlgObjID mFoundID = DlgObjID::kNull;
};

// Gathers one of the property sets that the visited nodes carry into one set; a later node's values win.
class DlgVisitorPropCollector final : public DlgContextVisitor {
public:
    void VisitInstance(DlgInstance&) override { ++mVisitCount; }
    // Without a filter, the node set's own keys, and its parents that are new; with one, only the keys that
    // the filter has, and no parent but the filter.
    void VisitNodeInstance(DlgNodeInstance& instance) override;

    PropertySet mCollectedProps;
    // Empty for no filter.
    PropertySet mKeyFilter;
    // The category of the nodes' property sets: 1, 2 or 4.
    int mPropsKind = 1;
};

// Makes a visitor of one class with its defaults. There is one factory object of each class.
class DlgContextVisitorFactory {
public:
    [[nodiscard]] virtual std::shared_ptr<DlgContextVisitor> Create() const = 0;

protected:
    ~DlgContextVisitorFactory() = default;
};

class DlgVisitorNodeFinderCritFactory final : public DlgContextVisitorFactory {
public:
    [[nodiscard]] static const DlgVisitorNodeFinderCritFactory& Get();
    [[nodiscard]] std::shared_ptr<DlgContextVisitor> Create() const override;
};

class DlgVisitorPropCollectorFactory final : public DlgContextVisitorFactory {
public:
    [[nodiscard]] static const DlgVisitorPropCollectorFactory& Get();
    [[nodiscard]] std::shared_ptr<DlgContextVisitor> Create() const override;
};

KESTRUNE_TYPE_NAME(class, DlgContextVisitor);

}  // namespace kestrune
