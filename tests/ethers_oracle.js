// The independent side of the differential test, on ethers v6 (found through NODE_PATH).
// Reads a JSON request on standard input and writes a JSON answer on standard output:
//   {"generate": N}        -> N random phrases of each allowed length, with key and address
//   {"derive": [phrases]}  -> the key and address of each phrase
const { HDNodeWallet, Mnemonic, randomBytes } = require("ethers");

const PATH = "m/44'/60'/0'/0/0";

function account(phrase) {
  const wallet = HDNodeWallet.fromPhrase(phrase, "", PATH);
  return { phrase, key: wallet.privateKey, address: wallet.address };
}

let input = "";
process.stdin.on("data", (chunk) => (input += chunk));
process.stdin.on("end", () => {
  const request = JSON.parse(input);
  let answer;
  if (request.generate !== undefined) {
    answer = [];
    for (const entropyBytes of [16, 20, 24, 28, 32])
      for (let i = 0; i < request.generate; ++i)
        answer.push(account(Mnemonic.entropyToPhrase(randomBytes(entropyBytes))));
  } else {
    answer = request.derive.map(account);
  }
  process.stdout.write(JSON.stringify(answer));
});
