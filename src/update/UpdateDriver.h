#pragma once

#include "update/UpdateView.h"

namespace zeft {

// One complete update: every feed of ZEFT.DAT in list order is fetched, extracted and rebuilt
// into its message database, with the progress shown on `view`. Never throws. Returns true when
// every listed feed was rebuilt, or when there was nothing to do; false when at least one was not.
bool UpdateFeeds(UpdateView& view);

} // namespace zeft
