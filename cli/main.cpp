// sveltra -i <input> -o <output>: makes one presentation smaller (see api/CommandLine.h).
#include "api/CommandLine.h"

int main(int argc, char** argv)
{
    return svtrengine::commandLineMain(argc, argv);
}
