// The straightforward decoder that a user would otherwise write: one getc
// and one putc per byte through stdio. The baseline for the benchmarks.
// A failed putc is not checked at each call: stdio's error flag is sticky,
// and fclose reports it at the end.
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    std::FILE *in = std::fopen(argv[1], "rb");
    std::FILE *out = std::fopen(argv[2], "wb");
    if (in == nullptr || out == nullptr)
        return 1;
    int column = 0;
    for (int c; (c = std::getc(in)) != EOF;) {
        if (c == 0x0D || c == 0x8D) {
            (void)std::putc('\r', out);
            (void)std::putc('\n', out);
            column = 0;
            continue;
        }
        if (c >= 0x80 && c != 0x8A) {
            do {
                (void)std::putc(' ', out);
                ++column;
            } while (column <= 15);
        }
        c &= 0x7F;
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        if (c == '\n')
            (void)std::putc('\r', out);
        (void)std::putc(c, out);
        ++column;
    }
    return std::fclose(out) == 0 && std::fclose(in) == 0 ? 0 : 1;
}
