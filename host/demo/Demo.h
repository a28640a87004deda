// kestrava-host --demo: a local ICQ server with a bot account and an owner
// account, the plug-in's INI written for them when there is none, sample
// files on a local file server, and a terminal chat in which the user is the
// owner: lines typed on standard input go to the bot as the owner's
// messages, and the bot's replies are printed as they arrive (converted from
// Windows-1251 to UTF-8).
//
// Owned by main(). Thread: the main thread (the ICQ server and the file
// server run threads of their own).
#pragma once

#include "host/core/HostConfig.h"

#include <QString>

#include <memory>

namespace kestrava::host {

class HostApp;

class Demo {
 public:
  Demo();
  ~Demo();
  Demo(const Demo&) = delete;
  Demo& operator=(const Demo&) = delete;

  // Before the host starts: servers up, folders and INI prepared; adjusts
  // `config` (plug-in folder, state and download folders of the demo).
  bool Prepare(HostConfig& config, QString* error);
  // After the host started: the terminal chat begins.
  void Run(HostApp& host);
  // Before the host stops.
  void Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrava::host
