// The leak checker's suppression of SDL_mixer's kept tune handle (see mixer_leak.h).
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:Mix_LoadMUS\n";
}
extern "C" const char *__lsan_default_options()
{
    return "print_suppressions=0";
}
#endif
