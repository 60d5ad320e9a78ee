// nmtonoi: converts a symbol listing of `nm -l -n` into a debugger command
// file. The whole run is the driver's.
#include "driver/driver.h"

int main(int argc, char** argv) {
    return nmtonoi::Run(argc, argv);
}
