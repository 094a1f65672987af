/* Keeps Wine's desktop up for the whole Windows test run: Wine starts a desktop process for the
   first window and ends it with the last program that used it, and starting it again for every
   program is slow enough on a loaded machine for a window creation to give up. Creates one
   hidden window, writes the file named by its argument when it has, and waits to be killed. */
#include <windows.h>
#include <stdio.h>

int main(int argc, char** argv) {
    FILE* ready;
    if (argc != 2) return 2;
    if (CreateWindowA("STATIC", "desktop keeper", 0, 0, 0, 1, 1, NULL, NULL, NULL, NULL) == NULL) return 1;
    ready = fopen(argv[1], "w");
    if (ready == NULL) return 1;
    fclose(ready);
    Sleep(INFINITE);
    return 0;
}
