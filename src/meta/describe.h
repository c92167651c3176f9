// What a source file includes to describe its types, or to run operations on typed objects. Keep it out of
// headers that don't need it: "meta/declare.h" is enough to declare a type.

#pragma once

#include "meta/meta_stream.h"
#include "meta/operations.h"
#include "meta/registry/core_types.h"
#include "meta/type_builder.h"
#include "meta/typed/containers.h"
#include "meta/typed/enumerations.h"
#include "meta/typed/pointers.h"
