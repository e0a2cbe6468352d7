// Entry of the vandrel runner; the run itself lives in run_lifecycle.cpp.
#include "runner/app/run_lifecycle.h"

int main(int argc, char** argv) { return Runner_Main(argc, argv); }
