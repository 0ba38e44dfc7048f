#include "main_startup.hpp"

int main() { return kestrune_gui::run_app(); }
