/* A stand-in for ffmpeg.exe in the Windows tests: reads everything on standard input and writes
   into its last argument (the output file) first whatever its "-i FILE" inputs hold, as a real mux
   copies the picture stream, then how many bytes came on the pipe and the arguments it was
   given, one per line. Proves the frames and the music reach a child through the pipe, in the
   two runs a video takes, and that the arguments arrive whole. */
#include <stdio.h>
#include <string.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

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
        while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) fwrite(buffer, 1, got, out);
        fclose(in);
    }
    fprintf(out, "bytes %llu\n", total);
    for (i = 1; i < argc; ++i) fprintf(out, "%s\n", argv[i]);
    return fclose(out) == 0 ? 0 : 4;
}
