/*
 * Starts the application as its store edition and returns its exit code.
 */
#include "App/ApplicationMain.h"

int main(int argc, char *argv[])
{
    return ApplicationMain::run(argc, argv, Edition::store);
}
