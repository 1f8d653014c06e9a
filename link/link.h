#pragma once

class SerialPort;
class Clock;
class EventPump;

// What an exchange with the device needs: the port, the clock its waits measure, and the event
// pump it turns while it waits. Each thread that talks to a device has its own.
struct Link
{
    SerialPort &port;
    Clock &clock;
    EventPump &pump;
};
