/* A stand-in for ffmpeg.exe in the Windows tests: reads everything on standard input and writes
   into its last argument (the output file) first whatever its "-i FILE" inputs hold, as a real mux
   copies the picture stream (for a concat list, the files it lists), then how many bytes came on
   the pipe and the arguments it was given, one per line. Proves the frames and the music reach a
   child through the pipe, in the runs a video takes, and that the arguments arrive whole. */
#include <stdio.h>
#include <string.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

static const char concatHeader[] = "ffconcat version 1.0";

static int copyFile(const char* path, FILE* out) {
    unsigned char buffer[65536];
    size_t got;
    FILE* in = fopen(path, "rb");
    if (in == NULL) return 0;
    while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) fwrite(buffer, 1, got, out);
    fclose(in);
    return 1;
}

/* An input that is a concat list: each "file 'PATH'" line's file, a quote written '\''. */
static int copyListed(FILE* list, FILE* out) {
    char line[4096], path[4096];
    while (fgets(line, sizeof line, list) != NULL) {
        const char* from = line + 6;
        size_t length = 0;
        if (strncmp(line, "file '", 6) != 0) continue;
        while (*from != '\0' && *from != '\n' && *from != '\r' && length + 1 < sizeof path) {
            if (strncmp(from, "'\\''", 4) == 0) {
                path[length++] = '\'';
                from += 4;
            } else if (*from == '\'') {
                ++from;
            } else {
                path[length++] = *from++;
            }
        }
        path[length] = '\0';
        if (!copyFile(path, out)) return 0;
    }
    return 1;
}

int main(int argc, char** argv) {
    unsigned char buffer[65536];
    unsigned long long total = 0;
    size_t got;
    FILE* out;
    int i;
    if (argc < 2) return 2;
#ifdef _WIN32
    /* Raw frames and samples: text mode would stop at the first 0x1A byte. */
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    while ((got = fread(buffer, 1, sizeof buffer, stdin)) > 0) total += got;
    out = fopen(argv[argc - 1], "wb");
    if (out == NULL) return 3;
    for (i = 1; i + 1 < argc; ++i) {
        FILE* in;
        if (strcmp(argv[i], "-i") != 0 || strncmp(argv[i + 1], "pipe:", 5) == 0) continue;
        in = fopen(argv[i + 1], "rb");
        if (in == NULL) return 5;
        got = fread(buffer, 1, sizeof concatHeader - 1, in);
        if (got == sizeof concatHeader - 1 && memcmp(buffer, concatHeader, got) == 0) {
            if (!copyListed(in, out)) return 6;
        } else {
            fwrite(buffer, 1, got, out);
            while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) fwrite(buffer, 1, got, out);
        }
        fclose(in);
    }
    fprintf(out, "bytes %llu\n", total);
    for (i = 1; i < argc; ++i) fprintf(out, "%s\n", argv[i]);
    return fclose(out) == 0 ? 0 : 4;
}
