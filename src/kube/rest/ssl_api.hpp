// The TLS library's entry points that the transport calls itself (certificate checks and
// verification details), as a table of typed function pointers filled when the library is
// opened at run time, like libcurl's (curl_api.hpp). Linked, the TLS library would be loaded and
// relocated at every start of the program (about 24,000 relocations, a third of a `version`
// run); opened with libcurl, it costs only the runs that make a request, where libcurl has
// loaded it already. Private to the transport (http_curl.cpp).
#pragma once

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "base/error.hpp"

namespace kube::ssl {

struct Api {
  decltype(&::OPENSSL_init_crypto) init_crypto = nullptr;
  decltype(&::CRYPTO_get_ex_new_index) get_ex_new_index = nullptr;
  decltype(&::SSL_CTX_set_ex_data) ctx_set_ex_data = nullptr;
  decltype(&::SSL_CTX_get_ex_data) ctx_get_ex_data = nullptr;
  decltype(&::SSL_CTX_set_verify) ctx_set_verify = nullptr;
  decltype(&::SSL_CTX_get_verify_mode) ctx_get_verify_mode = nullptr;
  decltype(&::SSL_get_SSL_CTX) get_ssl_ctx = nullptr;
  decltype(&::SSL_get_ex_data_X509_STORE_CTX_idx) store_ctx_ssl_index = nullptr;
  decltype(&::X509_STORE_CTX_get_ex_data) store_ctx_get_ex_data = nullptr;
  decltype(&::X509_STORE_CTX_get_error) store_ctx_get_error = nullptr;
  decltype(&::X509_STORE_CTX_get_error_depth) store_ctx_get_error_depth = nullptr;
  decltype(&::X509_STORE_CTX_get_current_cert) store_ctx_get_current_cert = nullptr;
  decltype(&::X509_get_ext_d2i) x509_get_ext_d2i = nullptr;
  decltype(&::X509_verify_cert_error_string) x509_verify_cert_error_string = nullptr;
  decltype(&::X509_check_private_key) x509_check_private_key = nullptr;
  decltype(&::X509_free) x509_free = nullptr;
  decltype(&::GENERAL_NAMES_free) general_names_free = nullptr;
  decltype(&::OPENSSL_sk_num) sk_num = nullptr;
  decltype(&::OPENSSL_sk_value) sk_value = nullptr;
  decltype(&::ASN1_STRING_length) asn1_string_length = nullptr;
  decltype(&::ASN1_STRING_get0_data) asn1_string_get0_data = nullptr;
  decltype(&::BIO_new_mem_buf) bio_new_mem_buf = nullptr;
  decltype(&::BIO_free) bio_free = nullptr;
  decltype(&::PEM_read_bio_X509) pem_read_bio_x509 = nullptr;
  decltype(&::PEM_read_bio_PrivateKey) pem_read_bio_private_key = nullptr;
  decltype(&::EVP_PKEY_free) evp_pkey_free = nullptr;
  decltype(&::ERR_clear_error) err_clear_error = nullptr;
};

// Opens the TLS library once (the one libcurl uses) and returns its table, or the error that
// names the library and the loader's reason (the same answer every call).
const base::Result<const Api*>& Load();

}  // namespace kube::ssl
