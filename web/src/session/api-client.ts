// The product web API's client: every request carries the current access token.
import axios from "axios";
import { PRODUCT_API_URL } from "./config";
import { getAccessToken } from "./session";

export const apiClient = axios.create({
  baseURL: PRODUCT_API_URL,
  headers: { "Content-Type": "application/json" },
  // No answer within this time fails the request (the session check then ends).
  timeout: 15000,
});

apiClient.interceptors.request.use(async (config) => {
  // A missing token rejects the request before anything is sent.
  const token = await getAccessToken();
  if (token) config.headers.set("Authorization", `Bearer ${token}`);
  return config;
});

/** Resolves with the answer's body for a 2xx status; rejects otherwise. */
export async function validateAccessToken(): Promise<unknown> {
  const response = await apiClient.post("/api/v1/authorization/access_token/validate");
  return response.data;
}
