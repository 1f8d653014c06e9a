#include "sim/pty_link.h"

#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

constexpr int kReadChunk = 4096;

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

} // namespace

PtyLink::PtyLink(Device &device, QObject *parent)
    : QObject(parent)
    , m_end(device, [this](const QByteArray &bytes) { send(bytes); })
{}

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
    // Read at once, so these are the settings the bytes were written at: the host waits for
    // the answer, or its time limit, before it changes them.
    const HostView view = hostView(m_master);
    const HostBytes host{QByteArray(buffer, count), view.text(),
                         [view](const Line &line) { return view.matches(line); }, m_end.seconds()};
    if (!m_end.take(host))
        hangUp();
}

// A device does not wait for a host that does not read: what the pty cannot take is lost.
void PtyLink::send(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (m_master >= 0 && done < bytes.size()) {
        const ssize_t count =
            ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        done += count;
    }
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
    m_end.stop();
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
