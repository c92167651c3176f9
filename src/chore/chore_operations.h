// The two operations by which the objects of a chore's resources take part in it. AddToChore runs when a
// resource is named: the object gives the resource's control animation the curves it is driven by.
// AddToChoreAgentInst runs when an agent instance is built: the object puts its values into the instance, or
// starts what it plays under the resource's controller.

#pragma once

#include "meta/operation.h"

namespace kestrune {

class ChoreAgentInst;
class ChoreResource;

namespace Meta {

// Gives the resource a "time" and a "contribution" curve where it lacks them.
MetaResult MetaOperation_AddToChore(ObjectRef self, ChoreResource& resource);

inline constexpr MetaOperation<ChoreResource&> AddToChore{MetaOperationId::AddToChore,
                                                          MetaOperation_AddToChore};
inline constexpr MetaOperation<ChoreAgentInst&> AddToChoreAgentInst{MetaOperationId::AddToChoreAgentInst,
                                                                    MetaResult::eFailed};

}  // namespace Meta

// Installs the two operations on the animation, sound and language types, which cannot name a chore.
void InstallChoreOperations();

}  // namespace kestrune
