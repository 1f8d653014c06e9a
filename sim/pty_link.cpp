#include "pty_link.h"

#include <QFile>
#include <QFileDevice>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

constexpr int kReadChunk = 4096;
constexpr int kStreamTickMs = 10;
constexpr qint64 kMaxStreamChunk = 4096;

// The host's line as far as a pty carries it.
struct HostView
{
    int speed = 0; // 0: none of the device's speeds
    int stopBits = 1;
    bool odd = false;

    bool matches(const Line &line) const
    {
        return speed == line.speed && stopBits == line.stopBits && odd == (line.parity == 'o');
    }
    // "9600,n/e,?,1": the pty does not tell none from even, nor the data bits.
    QString text() const
    {
        return QStringLiteral("%1,%2,?,%3")
            .arg(speed)
            .arg(odd ? QStringLiteral("o") : QStringLiteral("n/e"))
            .arg(stopBits);
    }
};

int speedOf(speed_t code)
{
    switch (code) {
    case B1200:
        return 1200;
    case B2400:
        return 2400;
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    default:
        return 0;
    }
}

// On a pty master, tcgetattr reads the slave's settings: those the host set last.
HostView hostView(int master)
{
    HostView view;
    termios settings{};
    if (tcgetattr(master, &settings) != 0)
        return view;
    view.speed = speedOf(cfgetospeed(&settings));
    view.stopBits = settings.c_cflag & CSTOPB ? 2 : 1;
    view.odd = settings.c_cflag & PARODD;
    return view;
}

QString hex(const QByteArray &bytes)
{
    return bytes.isEmpty() ? QStringLiteral("-") : QString::fromLatin1(bytes.toHex(' ').toUpper());
}

} // namespace

PtyLink::PtyLink(Device &device, QObject *parent)
    : QObject(parent)
    , m_device(device)
{
    m_started.start();
    m_pendingTimer.setSingleShot(true);
    m_pendingTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_pendingTimer, &QTimer::timeout, this, [this] { writeDue(); });
    m_streamTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_streamTimer, &QTimer::timeout, this, &PtyLink::feedStream);
}

PtyLink::~PtyLink()
{
    close();
}

bool PtyLink::open(const QString &linkPath)
{
    const auto fail = [this](const QString &what) {
        m_error = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
        close();
        return false;
    };

    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0)
        return fail(QStringLiteral("cannot create a pseudo-terminal"));
    char name[128];
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0 ||
        ptsname_r(m_master, name, sizeof name) != 0)
        return fail(QStringLiteral("cannot prepare the pseudo-terminal"));
    m_slavePath = QString::fromLocal8Bit(name);
    m_slave = ::open(name, O_RDWR | O_NOCTTY);
    if (m_slave < 0)
        return fail(QStringLiteral("cannot open %1").arg(m_slavePath));

    termios raw{};
    if (tcgetattr(m_master, &raw) != 0)
        return fail(QStringLiteral("cannot read the pseudo-terminal's settings"));
    cfmakeraw(&raw);
    if (tcsetattr(m_master, TCSANOW, &raw) != 0 ||
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK) != 0)
        return fail(QStringLiteral("cannot make the pseudo-terminal raw"));

    const QByteArray link = QFile::encodeName(linkPath);
    struct stat existing
    {};
    if (lstat(link.constData(), &existing) == 0) {
        if (!S_ISLNK(existing.st_mode)) {
            errno = EEXIST;
            return fail(QStringLiteral("%1 exists and is not a symbolic link").arg(linkPath));
        }
        if (unlink(link.constData()) != 0)
            return fail(QStringLiteral("cannot replace %1").arg(linkPath));
    }
    if (symlink(name, link.constData()) != 0)
        return fail(QStringLiteral("cannot create %1").arg(linkPath));
    m_linkPath = linkPath;

    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PtyLink::readHost);
    return true;
}

void PtyLink::readHost()
{
    char buffer[kReadChunk];
    const ssize_t count = ::read(m_master, buffer, sizeof buffer);
    if (count <= 0)
        return; // nothing after all; EIO cannot come while our slave descriptor is open
    const double at = seconds();
    const QByteArray bytes(buffer, count);
    // Read at once, so these are the settings the bytes were written at: the host waits for
    // the answer, or its time limit, before it changes them.
    const HostView view = hostView(m_master);
    const QString deviceSettings = m_device.line().text();
    record(TranscriptEntry::Host, bytes, view.text());

    for (char byte : bytes) {
        const Answer answer = m_device.receive(quint8(byte), at, view.matches(m_device.line()));
        if (m_device.hungUp()) {
            log(QStringLiteral("%1 host %2: %3 | device hangs up")
                    .arg(at, 0, 'f', 3)
                    .arg(view.text(), hex(bytes)));
            hangUp();
            return;
        }
        queue(answer, at);
    }
    const QByteArray written = writeDue();
    log(QStringLiteral("%1 host %2: %3 | device %4: %5")
            .arg(at, 0, 'f', 3)
            .arg(view.text(), hex(bytes), deviceSettings, hex(written)));

    if (m_device.streaming() && !m_streamTimer.isActive()) {
        log(QStringLiteral("%1 device streams data without end").arg(seconds(), 0, 'f', 3));
        m_streamStart = seconds();
        m_streamed = 0;
        m_streamTimer.start(kStreamTickMs);
    }
}

void PtyLink::queue(const Answer &answer, double at)
{
    double due = m_pending.isEmpty() ? at : std::max(at, m_pending.last().due);
    for (const Answer::Piece &piece : answer.pieces) {
        due += piece.pauseBefore;
        m_pending.append({due, piece.bytes, answer.line, piece.pauseBefore > 0});
    }
}

// Sends what is due and returns it, except pieces that come after a pause: those have a log
// line of their own.
QByteArray PtyLink::writeDue()
{
    QByteArray written;
    const double now = seconds();
    while (!m_pending.isEmpty() && m_pending.first().due <= now) {
        const Pending due = m_pending.takeFirst();
        send(due.bytes, due.line);
        if (due.afterPause)
            log(QStringLiteral("%1 device %2: %3 (after a pause)")
                    .arg(now, 0, 'f', 3)
                    .arg(due.line.text(), hex(due.bytes)));
        else
            written += due.bytes;
    }
    if (!m_pending.isEmpty())
        m_pendingTimer.start(int(std::ceil((m_pending.first().due - now) * 1000)));
    return written;
}

void PtyLink::feedStream()
{
    const Line line = m_device.line();
    const qint64 due = qint64((seconds() - m_streamStart) / line.byteSeconds()) - m_streamed;
    if (due <= 0)
        return;
    // After a stall the device has sent more than this; the host could not have read it all.
    m_streamed += due;
    send(m_device.stream(int(std::min(due, kMaxStreamChunk))), line);
}

// A device does not wait for a host that does not read: what the pty cannot take is lost.
void PtyLink::send(const QByteArray &bytes, const Line &line)
{
    record(TranscriptEntry::Device, bytes, line.text());
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t count =
            ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        done += count;
    }
}

void PtyLink::record(TranscriptEntry::From from, const QByteArray &bytes, const QString &settings)
{
    if (!m_transcript)
        return;
    const double at = seconds();
    QByteArray lines;
    for (char byte : bytes)
        lines += TranscriptEntry{at, from, quint8(byte), settings}.jsonLine();
    m_transcript->write(lines);
    if (auto *file = qobject_cast<QFileDevice *>(m_transcript))
        file->flush();
}

void PtyLink::log(const QString &line) const
{
    if (m_verbose)
        std::fprintf(stderr, "%s\n", qPrintable(line));
}

void PtyLink::hangUp()
{
    close();
    emit hungUp();
}

void PtyLink::close()
{
    delete m_notifier;
    m_notifier = nullptr;
    m_pendingTimer.stop();
    m_streamTimer.stop();
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = m_slave = -1;
    if (!m_linkPath.isEmpty()) {
        // Only our own link: another simulator may have taken the path over since.
        const QByteArray link = QFile::encodeName(m_linkPath);
        char target[256];
        const ssize_t length = readlink(link.constData(), target, sizeof target - 1);
        if (length > 0 && QByteArray(target, length) == QFile::encodeName(m_slavePath))
            unlink(link.constData());
        m_linkPath.clear();
    }
}

} // namespace sim
