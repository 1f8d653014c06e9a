/*
 * Runs a call and turns a LinkError it throws into a value; any other exception passes through.
 */
#include "tests/support/link_errors.h"

std::optional<LinkError> linkErrorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const LinkError &error) {
        return error;
    }
    return std::nullopt;
}

int linkErrorNumber(const std::function<void()> &call)
{
    const std::optional<LinkError> error = linkErrorOf(call);
    return error ? error->number() : 0;
}
