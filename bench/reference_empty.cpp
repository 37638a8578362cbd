// The memory reference: a C++ program that only returns from main.
int main() {
  return 0;
}
