// The voice plug-in on a machine without a sound device: the host's standard
// error gets one line of its own a run, none of the sound library's.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Runs `calls` calls of the plug-in, each loading and unloading it as the
// station does, in a child whose standard error comes back as text.
std::string standardErrorOfCalls(int calls, const std::string& alsaConfig) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[0]);
        setenv("ALSA_CONFIG_PATH", alsaConfig.c_str(), 1);  // no PCM "default" at all
        unsetenv("NEMBRA_VX_TEM_WAV");
        for (int i = 0; i < calls; ++i) {
            void* plugin = dlopen(VX_TEM_PATH, RTLD_NOW);
            if (!plugin) _exit(2);
            reinterpret_cast<void (*)(std::int32_t, std::int32_t)>(dlsym(plugin, "key"))(-7, 0);
            dlclose(plugin);
        }
        _exit(0);
    }
    close(pipeEnds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text += "[child failed]";
    return text;
}

TEST(VoicePluginWithoutSound, SaysOnceThatThereIsNoDeviceAndNothingElse) {
    const std::string config = testing::TempDir() + "vx_tem_empty_alsa.conf";
    std::ofstream(config) << "# no devices\n";
    for (int calls : {1, 3})
        EXPECT_EQ(standardErrorOfCalls(calls, config), "vx_tem: no sound device; the temperature is not spoken\n")
            << calls << " calls";
}

}  // namespace
