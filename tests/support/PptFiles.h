// The .ppt files of a folder tree, and the corpus ones that are not plain presentations.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace svtrtest {

// Corpus .ppt files, by file name, that are encrypted, of an older or dual format, or damaged.
inline const std::set<std::string> kNotPlainPpt = {
    "Password_Protected-hello.ppt", "ppt_with_png_encrypted.ppt", "PPT95.ppt", "pp40only.ppt",
    "ecdl_paris_pp4mac.ppt", "unc_oxford_pp4mac.ppt", "bug56240.ppt", "57272_corrupted_usereditatom.ppt",
    "clusterfuzz-testcase-minimized-POIHSLFFuzzer-6416153805979648.ppt",
};

inline std::string baseName(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

inline bool isPlainPpt(const std::string& path)
{
    return !kNotPlainPpt.count(baseName(path));
}

// Every file below the folder whose name ends in the extension (with its dot; links to
// folders not followed), sorted; none when the folder cannot be read.
inline std::vector<std::string> filesBelow(const std::string& dir, const std::string& extension)
{
    std::vector<std::string> files;
    std::vector<std::string> pending{dir};
    while (!pending.empty()) {
        const std::string folder = pending.back();
        pending.pop_back();
        DIR* d = ::opendir(folder.c_str());
        if (!d)
            continue;
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            const std::string path = folder + "/" + name;
            if (e->d_type == DT_DIR)
                pending.push_back(path);
            else if (name.size() > extension.size() &&
                     name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
                files.push_back(path);
        }
        ::closedir(d);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Every .ppt file below the folder, as filesBelow finds them.
inline std::vector<std::string> pptFilesBelow(const std::string& dir)
{
    return filesBelow(dir, ".ppt");
}

} // namespace svtrtest
