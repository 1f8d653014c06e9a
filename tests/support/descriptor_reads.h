#pragma once

#include <QByteArray>

// What arrives on `fd` until `count` bytes have come, `ms` milliseconds have passed or the other
// end has gone away; it may hold more than `count` when they come in one read.
QByteArray readDescriptor(int fd, qsizetype count, int ms);

// Everything that arrives on `fd` within `ms` milliseconds, however busy the line.
QByteArray readDescriptorFor(int fd, int ms);
