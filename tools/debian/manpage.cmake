# Writes the manual page from the program's own --help text, so that the two never disagree.
# Run by the build with -DPROGRAM=<zenthar> -DVERSION=<x.y.z> -DOUT=<zenthar.6>.
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status COMMAND_ERROR_IS_FATAL ANY)
# roff: backslashes escaped, and no line may start with a control character.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(FIND "${help}" "\n" firstLineEnd)
string(SUBSTRING "${help}" 0 ${firstLineEnd} summary)
math(EXPR bodyStart "${firstLineEnd} + 1")
string(SUBSTRING "${help}" ${bodyStart} -1 body)
file(WRITE ${OUT}
".TH ZENTHAR 6 \"\" \"zenthar ${VERSION}\" \"Games\"\n"
".SH NAME\nzenthar \\- a real-time audiovisual show\n"
".SH SYNOPSIS\n.B zenthar\n[\\fIOPTIONS\\fR]\n"
".SH DESCRIPTION\n${summary}\n"
".PP\nThe data folders textures, meshes, cgeffects and music lie beside the executable in /usr/lib/zenthar.\n"
".SH OPTIONS\n.nf\n${body}.fi\n")
