#pragma once

// Drops every group and becomes the unprivileged user "nobody"; whether that worked. Safe
// between fork and exec: it makes only system calls.
bool becomeNobody();
