/* Sample host program: loads libx12tools.so with dlopen and calls it. */
#include <stdio.h>
int main(void) { return 0; }
