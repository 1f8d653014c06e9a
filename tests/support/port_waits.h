#pragma once

class SerialPort;

// Polls the port the way the receiver does until at least `count` bytes wait or `ms`
// milliseconds have passed; the count it saw last.
int inBufferCountReaching(SerialPort &port, int count, int ms);
