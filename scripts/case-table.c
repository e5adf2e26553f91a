/* Prints the uppercase Windows gives each UTF-16 unit, one "unit upper" pair
 * of hexadecimal numbers a line, for every unit whose uppercase differs: the
 * table by which Windows matches names without regard to case
 * (RtlUpcaseUnicodeChar, which CompareStringOrdinal with ignoreCase and the
 * file system's name comparison use). It also checks each pair against
 * CompareStringOrdinal, and exits with 1 when the two disagree.
 *
 * Built and run by scripts/gen-case-table.py; a Windows program, run under
 * Wine there. */
#include <stdio.h>
#include <windows.h>

typedef WCHAR(WINAPI* UpcaseFn)(WCHAR);

int main(void) {
  UpcaseFn upcase =
      (UpcaseFn)(void*)GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlUpcaseUnicodeChar");
  unsigned unit;
  int status = 0;
  if (!upcase) {
    fprintf(stderr, "case-table: no RtlUpcaseUnicodeChar\n");
    return 1;
  }
  for (unit = 0; unit <= 0xFFFF; ++unit) {
    WCHAR lower = (WCHAR)unit;
    WCHAR upper = upcase(lower);
    if (upper != lower) {
      printf("%04X %04X\n", unit, (unsigned)upper);
      if (CompareStringOrdinal(&lower, 1, &upper, 1, TRUE) != CSTR_EQUAL) {
        fprintf(stderr, "case-table: CompareStringOrdinal does not match %04X with %04X\n", unit,
                (unsigned)upper);
        status = 1;
      }
    }
  }
  return status;
}
