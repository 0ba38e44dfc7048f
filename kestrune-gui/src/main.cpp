/*
 * Leaves everything to run_app, whose result becomes the exit code.
 */
#include "main/startup.hpp"

int main() { return kestrune_gui::run_app(); }
