// varuvaro: the CGI program. One process answers one request.
int main() { return 0; }
