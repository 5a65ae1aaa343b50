/* The floor of a request that reads the database: a process that connects
 * through the same ODBC driver as the portal, runs one small query, reads
 * its single value as text and writes a fixed page around it.
 *   floor_odbc "DRIVER=...;Database=..." ["SELECT ..."]                    */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
  if (argc < 2) {
    fputs("uso: floor_odbc CADENA-DE-CONEXION [CONSULTA]\n", stderr);
    return 2;
  }
  const char *query = argc > 2 ? argv[2] : "SELECT COUNT(*) FROM WEBUSR";
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT st;
  char value[64] = "";
  SQLLEN len = 0;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, NULL, (SQLCHAR *)argv[1], SQL_NTS, NULL, 0, NULL,
                                      SQL_DRIVER_NOPROMPT))) {
    fputs("floor_odbc: no conecta\n", stderr);
    return 1;
  }
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
  if (!SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR *)query, SQL_NTS)) || !SQL_SUCCEEDED(SQLFetch(st)) ||
      !SQL_SUCCEEDED(SQLGetData(st, 1, SQL_C_CHAR, value, sizeof value, &len))) {
    fputs("floor_odbc: la consulta falla\n", stderr);
    return 1;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  printf("Status: 200 OK\r\nContent-Type: text/html\r\nContent-Length: %zu\r\n\r\n%s\n",
         strlen(value) + 1, value);
  return 0;
}
