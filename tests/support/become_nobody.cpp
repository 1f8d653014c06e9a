#include "tests/support/become_nobody.h"

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The id the distributions give "nobody"; looking it up would not be safe after a fork.
constexpr uid_t kNobody = 65534;

} // namespace

bool becomeNobody()
{
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}
