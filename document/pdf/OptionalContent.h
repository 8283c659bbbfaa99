// The optional-content groups that a document hides when it opens, from the default configuration
// of its catalog (/OCProperties /D) as viewers apply it: the base state, then the groups it turns
// on, then those it turns off.
//
// Groups are known by the identity of their indirect object (`PdfObject::identity`), which the
// content's "Properties" resources yield too. Pure over the objects given.
#pragma once

#include "document/pdf/PdfObject.h"

#include <cstdint>
#include <set>

namespace vd::files {

// The hidden groups. With /BaseState /OFF every group of /OCGs that /ON does not list is hidden;
// with /ON, /Unchanged or none, only those that /OFF lists. /OFF hides its groups in either case.
std::set<int64_t> offGroups(const PdfObject& catalog);

}  // namespace vd::files
