// A second baseline of the start-up benchmark: the bare FLTK window of bench_bare_window,
// shown after one libcurl POST to the gateway's command path (whatever the answer). Any client that speaks
// HTTP(S) through libcurl carries at least this much: libcurl, its TLS and protocol
// libraries, and their start-up work.
// Usage: bench_curl_window TITLE URL
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <curl/curl.h>

#include <cstdio>
#include <string>

namespace {

size_t Keep(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_curl_window TITLE URL\n");
        return 2;
    }
    curl_global_init(CURL_GLOBAL_ALL);
    CURL* curl = curl_easy_init();
    const std::string body = "<command/>";
    std::string reply;
    curl_easy_setopt(curl, CURLOPT_URL, argv[2]);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Keep);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) {
        std::fprintf(stderr, "bench_curl_window: %s\n", curl_easy_strerror(code));
        return 1;
    }
    Fl_Window window(870, 650, argv[1]);
    window.end();
    window.show();
    const int result = Fl::run();
    curl_easy_cleanup(curl);
    curl_global_cleanup();
    return result;
}
