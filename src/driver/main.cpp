// src/driver/main.cpp: the program entry.
#include "driver/driver.h"

int main(int argc, char **argv)
{
    driverMain(argc, argv);
}
