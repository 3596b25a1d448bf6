// sorvane: copy a file byte for byte, writing a tab wherever it holds '['.
//
// Usage: sorvane -i IN -o OUT.  Silent on success (status 0); each failure
// prints one line on standard output (standard error where standard output
// carries the data) and ends with status 1.

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Big enough that the syscalls and the page cache's per-call work cost
// little next to the bytes moved, small enough to stay in a core's L2
// cache between the read that fills it, the substitution and the write
// where the kernel's copy leaves it cached.
// Measured on two 2-core AMD EPYC guests, 512 KiB came nearest the best
// block on both (the best on one, within 5% on the other), where 1 MiB
// lost up to a fifth on one and 256 KiB up to 8% on the other.  Peak
// memory stays under 2 MiB.
enum { bufsz = 512 * 1024 };

// The value after the first FLAG that has a following slot, or null.
static const char *retn_optval(int argc, char **argv, const char *flag)
{
    if (argc <= 0 || argv == nullptr)
        return nullptr;
    for (int i = 0; i < argc - 1; i++)
        if (argv[i] != nullptr && strcmp(argv[i], flag) == 0)
            return argv[i + 1];
    return nullptr;
}

const char *retn_ifilenm(int argc, char **argv)
{
    return retn_optval(argc, argv, "-i");
}

const char *retn_ofilenm(int argc, char **argv)
{
    return retn_optval(argc, argv, "-o");
}

// The length of the well-formed UTF-8 sequence of two or more bytes at P,
// or 0.  Each test stops at a string's end, whose 0 no test admits.
static size_t utf8_len(const unsigned char *p)
{
    unsigned char lo = 0x80, hi = 0xbf;
    size_t n = 0;
    if (p[0] >= 0xc2 && p[0] <= 0xdf)
        n = 2;
    else if (p[0] >= 0xe0 && p[0] <= 0xef)
        n = 3;
    else if (p[0] >= 0xf0 && p[0] <= 0xf4)
        n = 4;
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    if (p[0] == 0xe0)
        lo = 0xa0;
    else if (p[0] == 0xed)
        hi = 0x9f;
    else if (p[0] == 0xf0)
        lo = 0x90;
    else if (p[0] == 0xf4)
        hi = 0x8f;
    if (n == 0 || p[1] < lo || p[1] > hi)
        return 0;
    for (size_t k = 2; k < n; k++)
        if (p[k] < 0x80 || p[k] > 0xbf)
            return 0;
    return n;
}

// Control characters are shown as a backslash and three octal digits a
// byte, so that a message stays one line and sends no control sequence to
// a terminal: C0 and DEL; C1 both as UTF-8 (C2 80 to C2 9F) and as the
// single bytes 0x80 to 0x9F that an 8-bit terminal takes for them (0x9B
// is CSI), where they are not part of a well-formed UTF-8 character.
// Every other byte of a name is printed as given, so that UTF-8 and
// Latin-1 letters read as they are.
static void put_nm(FILE *f, const char *nm)
{
    if (nm == nullptr) {
        (void)fputs("(null)", f);
        return;
    }
    const unsigned char *p = reinterpret_cast<const unsigned char *>(nm);
    while (*p != '\0') {
        size_t n = utf8_len(p);
        bool ctl = n == 2 ? p[0] == 0xc2 && p[1] < 0xa0 : n == 0 && (*p < 0x20 || (*p >= 0x7f && *p < 0xa0));
        if (n == 0)
            n = 1;
        for (; n > 0; n--, p++)
            if (ctl)
                (void)fprintf(f, "\\%03o", *p);
            else
                (void)putc(*p, f);
    }
}

// The caller's descriptor that NM names: /dev/stdin, /dev/stdout,
// /dev/stderr, or /dev/fd/N with N in plain decimal; -1 for any other name.
static int retn_fdnm(const char *nm)
{
    static const char *const std[] = {"/dev/stdin", "/dev/stdout", "/dev/stderr"};
    for (int k = 0; k < 3; k++)
        if (strcmp(nm, std[k]) == 0)
            return k;
    if (strncmp(nm, "/dev/fd/", 8) != 0)
        return -1;
    const char *p = nm + 8;
    // The kernel's own /dev/fd has no entry with a leading zero either.
    if (*p == '\0' || (*p == '0' && p[1] != '\0'))
        return -1;
    // Checked before each step, so that no width of int or long can wrap:
    // 4294967297 wrapping to 1 would send the data to standard output.
    int n = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        int d = *p - '0';
        if (n > (INT_MAX - d) / 10)
            return -1;
        n = n * 10 + d;
    }
    return *p == '\0' ? n : -1;
}

// Which descriptor NM means, for reading (ACC is O_RDONLY) or writing
// (O_WRONLY).  A descriptor name means the caller's own descriptor, as on
// the BSDs: Linux would open the file behind it afresh, at offset 0,
// without the caller's O_APPEND, truncating what the caller shares and
// refusing sockets.  So it is copied, open for that access or refused (-1),
// and the copy is kept off 0, 1 and 2 so that a message to descriptor 1
// can never land in it.  Any other name gives -2: open it by path.
static int take_fd(const char *nm, int acc)
{
    if (nm == nullptr)
        return -1;
    int fd = retn_fdnm(nm);
    if (fd < 0)
        return -2;
    // The one access mode that will not do.
    int bad = acc == O_RDONLY ? O_WRONLY : O_RDONLY;
    int fl = fcntl(fd, F_GETFL);
    if (fl < 0 || (fl & O_PATH) != 0 || (fl & O_ACCMODE) == bad)
        return -1;
    return fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

static bool same_node(const struct stat *a, const struct stat *b)
{
    return a != nullptr && a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

static bool same_file(const struct stat *a, const struct stat *b)
{
    return S_ISREG(a->st_mode) && S_ISREG(b->st_mode) && same_node(a, b);
}

// Whether descriptor FD carries the run's data: it is the input (IST) or
// the output (OST), either of which may be null, and not a terminal, where
// a person reads the message beside the data.
static bool is_data(int fd, const struct stat *ist, const struct stat *ost)
{
    struct stat st;
    return fstat(fd, &st) == 0 && (same_node(ist, &st) || same_node(ost, &st)) && isatty(fd) == 0;
}

// What NM names, looked up without opening it: the caller's descriptor
// for a descriptor name, else the path.  Null where it cannot be found.
static const struct stat *look_nm(const char *nm, struct stat *st)
{
    if (nm == nullptr)
        return nullptr;
    int n = retn_fdnm(nm);
    return (n >= 0 ? fstat(n, st) : stat(nm, st)) == 0 ? st : nullptr;
}

// The stream for a message: standard output, or standard error where
// standard output carries the data (-o /dev/stdout, -o out > out, 1<> the
// input), so that a failure never reads as data in the file or the next
// program of a pipeline; none where both do (> f 2>&1).  IST is the input
// as opened; where it did not open, the input and the output are looked
// up by their names (INM, ONM), since a message can come before either
// opened and must not land in a file that cannot be read (>> in).  A
// regular file may have data in it at an offset that no write moved
// (1<> f): the line goes at its end, never over the data.
static FILE *msg_strm(const char *inm, const char *onm, const struct stat *ist)
{
    struct stat ilk, ost, st;
    if (ist == nullptr)
        ist = look_nm(inm, &ilk);
    const struct stat *o = look_nm(onm, &ost);
    FILE *f = stdout;
    if (is_data(STDOUT_FILENO, ist, o)) {
        if (is_data(STDERR_FILENO, ist, o))
            return nullptr;
        // One write for the line, as on standard output, not one a byte
        // that other processes' messages could land between.
        (void)setvbuf(stderr, nullptr, _IOFBF, BUFSIZ);
        f = stderr;
    }
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode))
        (void)lseek(fileno(f), 0, SEEK_END);
    return f;
}

// Prints FMT with its %s replaced by the names in turn, where msg_strm
// says.  A message that cannot be written changes nothing: the status
// already says that the run failed.
static void put_msg(const char *fmt, const char *nm1, const char *nm2, const char *inm, const char *onm,
                    const struct stat *ist)
{
    // Nor does a pipe whose reader left: being killed by SIGPIPE would say
    // that the data went into that pipe.
    (void)signal(SIGPIPE, SIG_IGN);
    FILE *f = msg_strm(inm, onm, ist);
    if (f == nullptr)
        return;
    const char *nm[] = {nm1, nm2};
    size_t k = 0;
    for (const char *p; k < 2 && (p = strstr(fmt, "%s")) != nullptr; fmt = p + 2) {
        (void)fwrite(fmt, 1, static_cast<size_t>(p - fmt), f);
        put_nm(f, nm[k++]);
    }
    (void)fputs(fmt, f);
}

// FD is the caller's descriptor from take_fd, or -2 to open NM.  A
// directory opens but cannot be read; refuse it here, before the output is
// touched, rather than copy nothing and call it success.
static int open_ifile(const char *nm, int fd, struct stat *ist)
{
    if (fd == -2)
        fd = open(nm, O_RDONLY | O_NOCTTY);
    if (fd < 0)
        return -1;
    if (fstat(fd, ist) != 0 || S_ISDIR(ist->st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Whether this process may read the file open on FD, as an open for
// reading would decide (its mode, ACLs, root's override), or true where
// that cannot be learnt: the check only adds "w+"'s refusal to what a
// shell's > would do, and must never refuse every file.  Kernels before 5.8
// cannot ask of a descriptor itself, and container profiles older than the
// call refuse it with EPERM; the older call then asks of the file's /proc
// name, for the real user (the effective one, as nothing here is
// set-user-ID).  Only EACCES, or EPERM from that older call, says no.
static bool may_read(int fd)
{
    if (faccessat(fd, "", R_OK, AT_EACCESS | AT_EMPTY_PATH) == 0)
        return true;
    if (errno == EACCES)
        return false;
    char p[32];
    (void)snprintf(p, sizeof p, "/proc/self/fd/%d", fd);
    return access(p, R_OK) == 0 || (errno != EACCES && errno != EPERM);
}

// The output opened by path, as a shell's > opens it but for the
// emptying, which waits until the file proves to be a regular file other
// than the input; *MADE tells whether this open created it.  What the name
// is, is learnt from the file opened, never from a look before: the name
// may change hands in between.  So it is opened for writing only, which
// waits for a FIFO's reader and never counts as one, and every open passes
// O_CREAT, so that the kernel's protected_regular and protected_fifos
// refuse another user's file or FIFO in a shared sticky folder such as
// /tmp.  O_EXCL proves a file ours by having made it, and can only make a
// regular file, never open a terminal.
static int open_opath(const char *nm, bool *made)
{
    int fd = open(nm, O_WRONLY | O_CREAT | O_EXCL, 0666);
    *made = fd >= 0;
    if (fd >= 0 || errno != EEXIST)
        return fd;
    // A dangling symbolic link, whose target this creates, as > does; or
    // a name that went meanwhile, made afresh.
    return open(nm, O_WRONLY | O_CREAT | O_NOCTTY, 0666);
}

// The regular file open on FD, of SZ bytes, emptied as a shell's > empties
// it: gives the descriptor to write from now on, FD or another for the
// same file, or -1 with FD closed.  Some FUSE and network file systems
// refuse ftruncate but honour O_TRUNC at an open; the file's /proc name
// opens the file itself, never whatever its name holds by now.  An empty
// file loses nothing where neither will do, and is written as it is.
static int empt_fd(int fd, off_t sz)
{
    if (ftruncate(fd, 0) == 0)
        return fd;
    char p[32];
    (void)snprintf(p, sizeof p, "/proc/self/fd/%d", fd);
    int t = open(p, O_WRONLY | O_TRUNC);
    if (t < 0 && sz == 0)
        return fd;
    (void)close(fd);
    return t;
}

// FD is the caller's descriptor from take_fd, or -2 to open NM.  Whatever
// the route, a regular output that is the input itself is refused before
// anything is emptied.  One opened by path is emptied like "w+", and like
// "w+" refused untouched where it holds data that the user may write but
// not read; the caller's is written from where it stands, never emptied or
// stamped.
static int open_ofile(const char *nm, int fd, const struct stat *ist)
{
    bool made = false, path = fd == -2;
    if (path)
        fd = open_opath(nm, &made);
    // A file made here is new, so it is not the input and needs no emptying:
    // nothing is left that could fail and leave it behind.
    if (fd < 0 || made)
        return fd;
    struct stat ost;
    bool ok = fstat(fd, &ost) == 0 && !same_file(ist, &ost);
    bool reg = ok && path && S_ISREG(ost.st_mode);
    // The read check guards what a file holds, and an empty one holds
    // nothing: so it never refuses a file that open_opath's second open
    // made, which is empty, and a refused run leaves no file of its making.
    if (reg && ost.st_size > 0)
        ok = may_read(fd);
    if (!ok) {
        close(fd);
        return -1;
    }
    // Emptied even when it is empty already, as "w+" and a shell's > do:
    // a file system may take that as a file being replaced and write the
    // new data out early (ext4 does, at close), so that a power cut soon
    // after leaves the new data rather than an empty file.
    return reg ? empt_fd(fd, ost.st_size) : fd;
}

// Branch-free so that the compiler turns it into vector compares and
// blends, 16 bytes at a time on any x86-64.  Machines with AVX2 or AVX-512
// get wider copies of the loop, picked once when the program loads.
#if defined(__x86_64__)
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif
static void subst_buf(unsigned char *p, size_t n)
{
    for (size_t k = 0; k < n; k++)
        p[k] = p[k] == '[' ? '\t' : p[k];
}

// Carries on after short writes and interrupted calls.
static bool writ_all(int fd, const unsigned char *p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

enum cpy_res { cpy_ok, cpy_rfail, cpy_wfail };

static cpy_res copy_fd(int ifd, int ofd)
{
    // Static rather than on the stack, which a small stack limit
    // (ulimit -s) would make too short for it.
    static unsigned char buf[bufsz];
    for (;;) {
        ssize_t n = read(ifd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return cpy_rfail;
        if (n == 0)
            return cpy_ok;
        subst_buf(buf, static_cast<size_t>(n));
        if (!writ_all(ofd, buf, static_cast<size_t>(n)))
            return cpy_wfail;
    }
}

int main(int argc, char **argv)
{
    if (argc <= 3) {
        char n[16];
        (void)snprintf(n, sizeof n, "%d", argc);
        put_msg("pram argc:%s\n", n, nullptr, nullptr, nullptr, nullptr);
        return 1;
    }
    // Past a file-size limit a write then fails with EFBIG and is reported,
    // instead of the process being killed without a word.
    (void)signal(SIGXFSZ, SIG_IGN);
    const char *inm = retn_ifilenm(argc, argv);
    const char *onm = retn_ofilenm(argc, argv);

    // Descriptor names are taken before anything is opened by path, which
    // would take the lowest free number: with descriptor 1 closed, the
    // input would otherwise become what /dev/stdout names.
    int ifd = take_fd(inm, O_RDONLY);
    int ofd = take_fd(onm, O_WRONLY);
    // The output is opened only once the input has, so a mistyped input
    // name never empties an existing output.
    struct stat ist;
    ifd = open_ifile(inm, ifd, &ist);
    ofd = ifd < 0 ? -1 : open_ofile(onm, ofd, &ist);
    if (ofd < 0) {
        put_msg("open fail:%s:%s\n", inm, onm, inm, onm, ifd < 0 ? nullptr : &ist);
        return 1;
    }

    cpy_res res = copy_fd(ifd, ofd);
    // Every byte has been read or the read failed; closing the input
    // cannot lose data, so its result does not change the outcome.
    (void)close(ifd);
    // A close can be the first to report a delayed write error.
    if (close(ofd) != 0 && res == cpy_ok)
        res = cpy_wfail;

    if (res == cpy_rfail)
        put_msg("read fail:%s\n", inm, nullptr, inm, onm, &ist);
    else if (res == cpy_wfail)
        put_msg("write fail:%s\n", onm, nullptr, inm, onm, &ist);
    return res == cpy_ok ? 0 : 1;
}
