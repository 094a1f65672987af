/* A stand-in for ffmpeg.exe in the Windows tests: reads everything on standard input and writes
   how many bytes came, and the arguments it was given one per line, into its last argument (the
   output file). Proves the frames reach a child through the pipe and the arguments arrive whole. */
#include <stdio.h>

int main(int argc, char** argv) {
    unsigned char buffer[65536];
    unsigned long long total = 0;
    size_t got;
    FILE* out;
    int i;
    if (argc < 2) return 2;
    while ((got = fread(buffer, 1, sizeof buffer, stdin)) > 0) total += got;
    out = fopen(argv[argc - 1], "w");
    if (out == NULL) return 3;
    fprintf(out, "bytes %llu\n", total);
    for (i = 1; i < argc; ++i) fprintf(out, "%s\n", argv[i]);
    return fclose(out) == 0 ? 0 : 4;
}
