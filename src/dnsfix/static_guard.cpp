// In the static tablet build, glibc's name-service functions would load the
// tablet's own NSS modules, and its iconv the tablet's gconv modules, all
// built for a glibc we cannot know. The linker sends every call of them here
// instead (--wrap), where they fail: names are resolved by our own resolver
// only, no user database is read, and text is converted by ICU.
#include <errno.h>
#include <iconv.h>
#include <netdb.h>
#include <pwd.h>

extern "C" {

int __wrap_getaddrinfo(const char*, const char*, const addrinfo*, addrinfo** res) {
  if (res) *res = nullptr;
  return EAI_FAIL;
}

hostent* __wrap_gethostbyname(const char*) {
  h_errno = NO_RECOVERY;
  return nullptr;
}

int __wrap_gethostbyname_r(const char*, hostent*, char*, size_t, hostent** result, int* err) {
  *result = nullptr;
  *err = NO_RECOVERY;
  return ENOENT;
}

passwd* __wrap_getpwnam(const char*) {
  errno = ENOENT;
  return nullptr;
}

int __wrap_getpwnam_r(const char*, passwd*, char*, size_t, passwd** result) {
  *result = nullptr;
  return ENOENT;
}

passwd* __wrap_getpwuid(uid_t) {
  errno = ENOENT;
  return nullptr;
}

int __wrap_getpwuid_r(uid_t, passwd*, char*, size_t, passwd** result) {
  *result = nullptr;
  return ENOENT;
}

servent* __wrap_getservbyname(const char*, const char*) {
  return nullptr;
}

int __wrap_getservbyname_r(const char*, const char*, servent*, char*, size_t, servent** result) {
  *result = nullptr;
  return ENOENT;
}

servent* __wrap_getservbyport(int, const char*) {
  return nullptr;
}

int __wrap_getservbyport_r(int, const char*, servent*, char*, size_t, servent** result) {
  *result = nullptr;
  return ENOENT;
}

iconv_t __wrap_iconv_open(const char*, const char*) {
  errno = EINVAL;
  return reinterpret_cast<iconv_t>(-1);
}

}  // extern "C"
