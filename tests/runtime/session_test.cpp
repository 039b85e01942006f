/*
 * Checks how a Session record starts out, how it is appended to a list, and what its end does to
 * the client's connection. The connection tests use real loopback sockets: a listener on port 0
 * takes a port the system picks, a client connects to it, and the accepted side becomes the
 * record's ControlSocket. What the client then sends and receives shows which record owns that
 * connection. Waits share one guard time and end as soon as data or a close arrives.
 */
#include "runtime/session.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>

#include "model/user_node.h"
#include "platform/registry.h"
#include "platform/wait.h"
#include "runtime/server.h"
#include "tests/support/temp_dir.h"

namespace {

using runtime::Session;

constexpr int kGuardMs = 10000;  // only keeps a broken build from hanging

// What one side receives within the guard, or "" when nothing came.
std::string ReceiveOn(runtime::TcpSocket& socket) {
  // The result of the wait is not looked at: a timeout and a closed peer both go on to Receive,
  // and both give the empty string. A test that must tell them apart has to check IsConnected as
  // well.
  platform::WaitReadable({socket.WaitHandle()}, kGuardMs);
  return socket.Receive();
}

TEST(Session, NewRecordHasTheDefaults) {
  Session s;
  EXPECT_EQ(s.ConnThreadId, 0u);
  EXPECT_EQ(s.TransferThreadId, 0u);
  EXPECT_EQ(s.Id, 0);
  EXPECT_EQ(s.UpShare, 0u);
  EXPECT_EQ(s.DownShare, 0u);
  EXPECT_FALSE(s.ConnThread.joinable());
  EXPECT_FALSE(s.TransferThread.joinable());
  EXPECT_FALSE(s.ConnThreadRunning);
  EXPECT_FALSE(s.TransferThreadRunning);
  EXPECT_FALSE(s.TransferHandle.IsOpen());
  EXPECT_EQ(s.Server, nullptr);
  EXPECT_FALSE(s.ControlSocket.IsConnected());
  EXPECT_FALSE(s.DataSocket.IsConnected());
  EXPECT_EQ(s.PassiveSocket.LocalPort(), 0);
  EXPECT_EQ(s.User, nullptr);
  EXPECT_TRUE(s.Groups.empty());
  for (const std::string* text : {&s.LastCommand, &s.LastArgument, &s.StartPath, &s.VirtualDir,
                                  &s.PortAddress, &s.ListPattern, &s.SendPath, &s.ReceivePath,
                                  &s.RenameSource, &s.RealDir}) {
    EXPECT_EQ(*text, "");
  }
  EXPECT_EQ(s.SessionTimer, 0u);
  EXPECT_EQ(s.IdleTimer, 0u);
  // Type, Mode and Structure start as FTP's own defaults: ASCII, stream and file.
  EXPECT_EQ(s.Type, 'A');
  EXPECT_EQ(s.Mode, 'S');
  EXPECT_EQ(s.Structure, 'F');
  EXPECT_EQ(s.PortNumber, 0);
  EXPECT_EQ(s.TransferState, runtime::TransferNone);
  EXPECT_EQ(s.RestPending, 0);
  EXPECT_EQ(s.RestInUse, 0);
  // Locked is the one flag checked here that starts true.
  EXPECT_TRUE(s.Locked);
  for (bool flag : {s.LoggedIn, s.PassiveMode, s.AppendMode, s.NamesOnly, s.RenameIsFile,
                    s.DataSpecified, s.AwaitingPass, s.RenamePending, s.CloseAfterTransfer}) {
    EXPECT_FALSE(flag);
  }
  EXPECT_TRUE(s.LevelStack.empty());
  EXPECT_FALSE(s.TransferStopRequested);
}

TEST(Session, AppendHandsTheControlConnectionOverAndCopiesTheRest) {
  testing_support::TempDir dir;
  platform::RegistryStore registry(dir.Path() + "/registry.db");
  runtime::Server server(dir.DrivePath(), registry);
  model::UserNode user("bob");
  model::GroupNode group("staff");

  runtime::ListenSocket listener;
  ASSERT_TRUE(listener.Listen(0, "127.0.0.1"));
  runtime::TcpSocket client;
  ASSERT_TRUE(client.Connect(listener.LocalPort(), "127.0.0.1"));
  platform::WaitReadable({listener.WaitHandle()}, kGuardMs);
  ASSERT_TRUE(listener.HasPendingAccept());

  // On the heap so that the source can be destroyed halfway through, while the copy and the client
  // live on.
  auto source = std::make_unique<Session>();
  source->ControlSocket = listener.Accept();
  ASSERT_TRUE(source->ControlSocket.IsConnected());
  // Listening for real, so its port is not 0; the 0 read from the copy later then proves that the
  // listener stayed behind.
  ASSERT_TRUE(source->PassiveSocket.Listen(0, "127.0.0.1"));
  // The numbers differ from field to field and from the defaults, so a field left out or copied
  // from its neighbour shows up below.
  source->ConnThreadId = 11;
  source->TransferThreadId = 12;
  source->Id = 7;
  source->UpShare = 13;
  source->DownShare = 14;
  source->Server = &server;
  source->User = &user;
  source->Groups = {&group};
  source->LastCommand = "RETR";
  source->LastArgument = "a.txt";
  source->StartPath = "C:/ftp";
  source->VirtualDir = "/pub";
  source->PortAddress = "127.0.0.1";
  source->ListPattern = "C:/ftp/*";
  source->SendPath = "C:/ftp/a.txt";
  source->ReceivePath = "C:/ftp/b.txt";
  source->RenameSource = "C:/ftp/c.txt";
  source->SessionTimer = 1000;
  source->IdleTimer = 2000;
  source->Type = 'I';
  source->PortNumber = 2121;
  source->TransferState = runtime::TransferReceiving;
  // Above 4294967295, so a copy through a 32-bit type would change it.
  source->RestPending = 5000000000;
  source->RestInUse = 6;
  source->LoggedIn = true;
  source->Locked = false;
  source->PassiveMode = true;
  source->AppendMode = true;
  source->NamesOnly = true;
  source->RenameIsFile = true;
  source->DataSpecified = true;
  source->AwaitingPass = true;
  source->RenamePending = true;
  source->CloseAfterTransfer = true;
  source->ReceiveIsNew = true;
  source->EpsvOnly = true;
  // LevelStack and RealDir are filled to show that the copy does not take them over: both are
  // empty there.
  source->LevelStack = {"pub"};
  source->RealDir = "C:/ftp/pub";
  source->TransferStopRequested = true;

  std::list<Session> sessions;
  // Copying changes the source: the control connection moves to the new record, so the argument is
  // a non-const object and is disconnected afterwards.
  Session& copy = sessions.emplace_back(*source);
  EXPECT_FALSE(source->ControlSocket.IsConnected());
  source.reset();  // must not close the client's connection

  ASSERT_TRUE(client.Send("NOOP\r\n"));
  EXPECT_EQ(ReceiveOn(copy.ControlSocket), "NOOP\r\n");
  ASSERT_TRUE(copy.ControlSocket.Send("200 \r\n"));
  EXPECT_EQ(ReceiveOn(client), "200 \r\n");
  EXPECT_FALSE(copy.DataSocket.IsConnected());
  EXPECT_EQ(copy.PassiveSocket.LocalPort(), 0);  // a new listener, not listening

  EXPECT_EQ(copy.ConnThreadId, 11u);
  EXPECT_EQ(copy.TransferThreadId, 12u);
  EXPECT_EQ(copy.Id, 7);
  EXPECT_EQ(copy.UpShare, 13u);
  EXPECT_EQ(copy.DownShare, 14u);
  EXPECT_EQ(copy.Server, &server);
  EXPECT_EQ(copy.User, &user);
  EXPECT_EQ(copy.Groups, std::vector<model::GroupNode*>{&group});
  EXPECT_EQ(copy.LastCommand, "RETR");
  EXPECT_EQ(copy.LastArgument, "a.txt");
  EXPECT_EQ(copy.StartPath, "C:/ftp");
  EXPECT_EQ(copy.VirtualDir, "/pub");
  EXPECT_EQ(copy.PortAddress, "127.0.0.1");
  EXPECT_EQ(copy.ListPattern, "C:/ftp/*");
  EXPECT_EQ(copy.SendPath, "C:/ftp/a.txt");
  EXPECT_EQ(copy.ReceivePath, "C:/ftp/b.txt");
  EXPECT_EQ(copy.RenameSource, "C:/ftp/c.txt");
  EXPECT_EQ(copy.SessionTimer, 1000u);
  EXPECT_EQ(copy.IdleTimer, 2000u);
  EXPECT_EQ(copy.Type, 'I');
  EXPECT_EQ(copy.Mode, 'S');
  EXPECT_EQ(copy.Structure, 'F');
  EXPECT_EQ(copy.PortNumber, 2121);
  EXPECT_EQ(copy.TransferState, runtime::TransferReceiving);
  EXPECT_EQ(copy.RestPending, 5000000000);
  EXPECT_EQ(copy.RestInUse, 6);
  EXPECT_FALSE(copy.Locked);
  // load() gives a plain bool, which the braced list needs: its elements must share one type.
  for (bool flag : {copy.LoggedIn, copy.PassiveMode, copy.AppendMode, copy.NamesOnly,
                    copy.RenameIsFile, copy.DataSpecified, copy.AwaitingPass, copy.RenamePending,
                    copy.CloseAfterTransfer, copy.ReceiveIsNew, copy.EpsvOnly,
                    copy.TransferStopRequested.load()}) {
    EXPECT_TRUE(flag);
  }
  EXPECT_TRUE(copy.LevelStack.empty());
  EXPECT_EQ(copy.RealDir, "");
}

TEST(Session, DestroyingTheRecordClosesItsConnection) {
  runtime::ListenSocket listener;
  ASSERT_TRUE(listener.Listen(0, "127.0.0.1"));
  runtime::TcpSocket client;
  ASSERT_TRUE(client.Connect(listener.LocalPort(), "127.0.0.1"));
  platform::WaitReadable({listener.WaitHandle()}, kGuardMs);
  ASSERT_TRUE(listener.HasPendingAccept());
  {
    Session s;
    s.ControlSocket = listener.Accept();
    ASSERT_TRUE(s.ControlSocket.IsConnected());
  }
  // The wait ends when the record's destructor closes the socket. An empty result alone could also
  // mean a timeout; the disconnected client on the next line rules that out.
  EXPECT_EQ(ReceiveOn(client), "");
  EXPECT_FALSE(client.IsConnected());
}

}  // namespace
