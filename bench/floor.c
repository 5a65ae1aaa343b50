/* The floor of a CGI request: a process that writes a fixed answer. */
#include <stdio.h>
int main(void) {
  fputs("Status: 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5\r\n\r\nhola\n", stdout);
  return 0;
}
