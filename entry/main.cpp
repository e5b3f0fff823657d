#include "entry/program.h"

int main(int argc, char** argv) { return vantrel::process_main(argc, argv); }
