/* A stand-in for ffmpeg.exe and ffprobe.exe in the Windows tests that never answers: it writes
   a line into the file named by STAND_IN_STARTED (so that the test knows it runs), then sleeps a
   minute. A join that waits on it ends only when it is interrupted. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

int main(void) {
    const char* started = getenv("STAND_IN_STARTED");
    if (started != NULL) {
        FILE* out = fopen(started, "a");
        if (out != NULL) {
            fputs("started\n", out);
            fclose(out);
        }
    }
    Sleep(60000);
    return 0;
}
