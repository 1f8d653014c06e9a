/*
 * Drives a serial port reached over Telnet with the COM-PORT option. open connects and negotiates
 * COM-PORT, binary and suppress-go-ahead, sends the line settings and waits for every answer, then
 * raises DTR and RTS. setOutput, inBufferCount and input each pump the socket first. TelnetParser
 * calls back telnetData and telnetSubnegotiation. m_lineSet switches incoming data from m_early,
 * the server text kept for error messages, to m_received. A flow-control suspend diverts outgoing
 * data into m_held until a resume.
 */
#include "link/rfc2217/rfc2217_port.h"

#include "link/line_settings.h"
#include "link/link_error.h"
#include "link/port_directory.h"
#include "link/rfc2217/rfc2217_address.h"

#include <algorithm>
#include <utility>

using telnet::kComPort;
using Side = TelnetParser::Side;

namespace {

// Text that a server sends before it hangs up on us, kept to tell the operator why.
constexpr qsizetype kEarlyTextKept = 256;
// What ser2net says to a second client before it hangs up ("Port already in use").
const QString kBusyText = QStringLiteral("in use");
// How long a close waits for the server to let go of the port before the next open.
constexpr double kHangUpWait = 1.0;
// What we queue for the server beyond what its socket takes: more means it does not read.
constexpr qsizetype kMaxOutgoing = 64 * 1024;

QString secondsText(double seconds)
{
    // Formats with a decimal comma for the Portuguese messages: 1.5 gives "1,5" and 0.25 gives
    // "0,25".
    return QString::number(seconds, 'g', 3).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString printable(const QByteArray &bytes)
{
    // Control and non-ASCII bytes become spaces and simplified() collapses them, so "\r\nPort
    // already in use\r\n" becomes "Port already in use".
    QString text;
    for (char c : bytes)
        text.append(c >= 0x20 && c < 0x7f ? QLatin1Char(c) : QLatin1Char(' '));
    return text.simplified();
}

QByteArray comPortCommand(uchar code, uchar value)
{
    return TelnetParser::subnegotiation(kComPort,
                                        comport::command(code, QByteArray(1, char(value))));
}

} // namespace

Rfc2217Port::Rfc2217Port(const PortDirectory &directory, EventPump &pump, Rfc2217Timing timing)
    : m_directory(directory)
    , m_timing(timing)
    , m_socket(pump)
{}

void Rfc2217Port::setSettings(const QString &settings)
{
    // The parsed result is discarded and only the text is kept; open() parses it again.
    LineSettings::parse(settings);
    m_settings = settings;
}

void Rfc2217Port::setPortOpen(bool open)
{
    // Asking for the state the port is already in does nothing, so a repeated open does not
    // reconnect.
    if (open == m_open)
        return;
    if (open)
        this->open();
    else
        close();
}

void Rfc2217Port::open()
{
    const QString name = m_directory.deviceName(m_commPort);
    const std::optional<Rfc2217Address> address = parseRfc2217Address(name);
    if (!address)
        throw LinkError(
            LinkError::kNoSuchDevice,
            QStringLiteral("A porta COM%1 não tem um endereço rfc2217://HOST:PORTA (\"%2\").")
                .arg(m_commPort)
                .arg(name));
    const LineSettings line = LineSettings::parse(m_settings);

    // This call is outside the try, so close() runs only for failures after the connection was
    // asked for.
    m_socket.connectTo(address->host, address->port, TcpConnection::deadlineIn(m_timing.connect));
    try {
        // A new parser on each open starts the option negotiation from scratch; it reports back to
        // this port through its Listener interface.
        m_telnet.emplace(static_cast<TelnetParser::Listener &>(*this));
        m_telnet->request(Side::Us, kComPort);
        for (uchar option : {telnet::kBinary, telnet::kSuppressGoAhead}) {
            m_telnet->request(Side::Us, option);
            m_telnet->request(Side::Him, option);
        }
        queueAnswers();
        flush();
        // The wait ends once the server's reply moves the option out of WantYes. Yes means
        // accepted; any other state is a refusal.
        waitDuringOpen(
            m_timing.negotiation,
            [this] { return m_telnet->state(Side::Us, kComPort) != TelnetParser::State::WantYes; },
            QStringLiteral("O servidor %1 não respondeu como servidor de porta serial (RFC 2217) "
                           "em %2 s."));
        if (m_telnet->state(Side::Us, kComPort) != TelnetParser::State::Yes)
            throw LinkError(
                LinkError::kNoRfc2217Answer,
                QStringLiteral("O servidor %1 recusou o controle da porta serial (RFC 2217).")
                    .arg(m_socket.address()));

        // m_answers is in place before the commands go out, so telnetSubnegotiation can record
        // every reply.
        m_answers.emplace(line);
        for (const QByteArray &command : comport::settingsCommands(line))
            m_outgoing += TelnetParser::subnegotiation(kComPort, command);
        flush();
        waitDuringOpen(
            m_timing.acknowledgement, [this] { return m_lineSet; },
            QStringLiteral("O servidor %1 não confirmou a configuração serial em %2 s."));
        // Reached only when m_lineSet is true, meaning all five settings were answered.
        const QStringList differences = m_answers->differences();
        m_answers.reset();
        if (!differences.isEmpty())
            throw LinkError(
                LinkError::kNetworkSettingRefused,
                QStringLiteral("O servidor %1 não aceitou a configuração %2: %3.")
                    .arg(m_socket.address(), m_settings, differences.join(QStringLiteral("; "))));

        // Not waited for: a server in front of a pseudo-terminal never answers them.
        m_outgoing += comPortCommand(comport::kSetControl, comport::kDtrOn);
        m_outgoing += comPortCommand(comport::kSetControl, comport::kRtsOn);
        flush();
    } catch (...) {
        // close() resets all per-connection state, so a failed open leaves the port exactly as a
        // closed one, with m_open still false.
        close();
        throw;
    }
    m_open = true;
}

void Rfc2217Port::close()
{
    // Closed before the wait, so that a close asked for by an event dispatched meanwhile is none.
    m_open = false;
    m_socket.hangUp(TcpConnection::deadlineIn(kHangUpWait));
    m_telnet.reset();
    m_answers.reset();
    m_lineSet = false;
    m_suspended = false;
    m_early.clear();
    m_received.clear();
    m_held.clear();
    m_outgoing.clear();
}

template <typename Done>
void Rfc2217Port::waitDuringOpen(double seconds, Done done, const QString &late)
{
    // One deadline covers every pass. Checking the peer first means a server that hung up gets
    // reported with its own text instead of a timeout.
    const TcpConnection::Deadline deadline = TcpConnection::deadlineIn(seconds);
    while (!done()) {
        if (m_socket.peerClosed())
            throw closedError();
        if (std::chrono::steady_clock::now() >= deadline)
            throw LinkError(LinkError::kNoRfc2217Answer,
                            late.arg(m_socket.address(), secondsText(seconds)));
        // Asks to wake for writability only while something is queued to send.
        m_socket.wait(!m_outgoing.isEmpty(), deadline);
        receive();
        flush();
    }
}

void Rfc2217Port::receive()
{
    // Bounded, so that a server that never stops sending cannot hold the caller here.
    qsizetype budget = kReceiveBufferSize;
    while (budget > 0) {
        // Once the line is set, reading stops when m_received reaches kReceiveBufferSize. For
        // example, with 100 bytes of room left, at most 100 bytes are read until the caller takes
        // input().
        const qsizetype room =
            m_lineSet ? std::min(budget, kReceiveBufferSize - m_received.size()) : budget;
        if (room <= 0)
            break;
        const QByteArray chunk = m_socket.readAvailable(room);
        if (chunk.isEmpty())
            break;
        budget -= chunk.size();
        m_telnet->feed(chunk);
    }
    queueAnswers();
}

void Rfc2217Port::queueAnswers()
{
    // These are the parser's replies to the server's option requests.
    m_outgoing += m_telnet->takeAnswers();
    // A server that asks without end and never reads would have us queue without end.
    if (m_outgoing.size() > kMaxOutgoing)
        throw LinkError(
            LinkError::kNoRfc2217Answer,
            QStringLiteral("O servidor %1 não lê o que lhe é enviado.").arg(m_socket.address()));
}

void Rfc2217Port::flush()
{
    while (!m_outgoing.isEmpty()) {
        // A zero write means the socket takes no more for now; the rest stays queued for the next
        // flush.
        const qsizetype written = m_socket.writeSome(m_outgoing);
        if (written == 0)
            return;
        m_outgoing.remove(0, written);
    }
}

void Rfc2217Port::pumpSocket()
{
    requireOpen();
    receive();
    flush();
}

LinkError Rfc2217Port::closedError() const
{
    const QString text = printable(m_early);
    // The busy text counts only while opening, because once open the early text no longer grows.
    if (!m_open && text.contains(kBusyText, Qt::CaseInsensitive))
        return LinkError(
            LinkError::kPortInUse,
            QStringLiteral("A porta serial de %1 está sendo utilizada por outro cliente.")
                .arg(m_socket.address()));
    if (!m_open && !text.isEmpty())
        return LinkError(LinkError::kConnectionClosed,
                         QStringLiteral("O servidor %1 encerrou a conexão: \"%2\".")
                             .arg(m_socket.address(), text));
    return LinkError(LinkError::kConnectionClosed,
                     QStringLiteral("O servidor %1 encerrou a conexão.").arg(m_socket.address()));
}

void Rfc2217Port::setOutput(const QByteArray &bytes)
{
    pumpSocket();
    if (m_socket.peerClosed())
        throw closedError();
    (m_suspended ? m_held : m_outgoing) += m_telnet->encodeData(bytes);
    const TcpConnection::Deadline deadline = TcpConnection::deadlineIn(m_timing.send);
    flush();
    // Only m_outgoing is waited on, so data held during a suspend does not make the send time out.
    while (!m_outgoing.isEmpty()) {
        if (m_socket.peerClosed())
            throw closedError();
        if (std::chrono::steady_clock::now() >= deadline)
            throw LinkError(LinkError::kIoFailure,
                            QStringLiteral("O servidor %1 não recebeu os dados em %2 s.")
                                .arg(m_socket.address(), secondsText(m_timing.send)));
        m_socket.wait(true, deadline);
        requireOpen(); // an event dispatched meanwhile may have closed the port
        receive();
        flush();
    }
}

int Rfc2217Port::inBufferCount()
{
    pumpSocket();
    // Data already received is delivered before the closure is reported.
    if (m_received.isEmpty() && m_socket.peerClosed())
        throw closedError();
    return int(m_received.size());
}

QByteArray Rfc2217Port::input()
{
    pumpSocket();
    if (m_received.isEmpty() && m_socket.peerClosed())
        throw closedError();
    // Hands over everything received and leaves the buffer empty.
    return std::exchange(m_received, {});
}

void Rfc2217Port::telnetData(char byte)
{
    // Before the line is set, the bytes are server text, capped at 256, for closedError.
    if (m_lineSet)
        m_received.append(byte);
    else if (m_early.size() < kEarlyTextKept)
        m_early.append(byte);
}

void Rfc2217Port::telnetSubnegotiation(uchar option, const QByteArray &payload)
{
    if (option != kComPort || payload.isEmpty())
        return;
    // Answers are collected only during open, until every one has arrived.
    if (m_answers && !m_lineSet) {
        m_answers->take(payload);
        m_lineSet = m_answers->complete();
    }
    const uchar code = uchar(payload[0]);
    // Codes 108 and 109 are the server's suspend and resume. On resume the held data joins the end
    // of the outgoing queue.
    if (code == comport::kServerOffset + comport::kFlowControlSuspend) {
        m_suspended = true;
    } else if (code == comport::kServerOffset + comport::kFlowControlResume) {
        m_suspended = false;
        m_outgoing += std::exchange(m_held, {});
    }
    // Line and modem state notifications and the signature mean nothing to the device link.
}
