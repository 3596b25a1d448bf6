// The floor for a safe copy: a plain read, substitute, write loop with
// sorvane's block, into an output opened as a shell's > opens it.
// Usage: plainloop IN OUT
#include <cstddef>
#include <fcntl.h>
#include <unistd.h>

static unsigned char buf[512 * 1024];

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    int i = open(argv[1], O_RDONLY), o = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (i < 0 || o < 0)
        return 1;
    for (ssize_t n; (n = read(i, buf, sizeof buf)) != 0;) {
        if (n < 0)
            return 1;
        for (ssize_t k = 0; k < n; k++)
            buf[k] = buf[k] == '[' ? '\t' : buf[k];
        for (ssize_t k = 0, w; k < n; k += w)
            if ((w = write(o, buf + k, static_cast<size_t>(n - k))) <= 0)
                return 1;
    }
    return close(o) != 0;
}
